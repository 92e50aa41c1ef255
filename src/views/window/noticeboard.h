#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace tomekeeper {

// The window's short notices after the shared-loan and borrow-request notifications: their texts, how long
// each stays, and which one shows when several are up. Each notice has its own timer that clears it when
// its time is up, whatever it then holds; timers are never cancelled or restarted. A failed automatic save
// is told by a notice without a timer, which stays until a save succeeds.
class NoticeBoard : public QObject {
    Q_OBJECT

public:
    // In rank order: a return request shows over a borrowed book, which shows over a sent request. The
    // lasting save notice ranks last, so the short ones are seen in their time and it comes back after.
    enum class Kind { ReturnRequested, BookBorrowed, BorrowRequestSent, SaveFailed };

    struct Look {
        QString symbol;
        QColor text;
        QColor background;
    };
    struct Notice {
        Kind kind;
        QString text;
    };

    static constexpr std::chrono::milliseconds borrowRequestSentLifetime{3000};
    static constexpr std::chrono::milliseconds returnRequestedLifetime{5000};
    static constexpr std::chrono::milliseconds bookBorrowedLifetime{5000};

    // Runs a callback after a delay; the board's timers go through it.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    // Refreshes the borrow requests and calls back when done.
    using Refresh = std::function<void(std::function<void()>)>;

    explicit NoticeBoard(Refresh refreshBorrowRequests, QObject *parent = nullptr);

    // Takes a notification; names other than the three are ignored.
    void receive(const QString &name, const QVariantMap &userInfo);
    void borrowRequestSent(const QVariantMap &userInfo);
    void returnRequested(const QVariantMap &userInfo);
    void bookBorrowed(const QVariantMap &userInfo);
    // The first failure of a run of failed automatic saves sets the notice; the retries that fail again
    // leave it as it is.
    void automaticSaveFailed(const QString &reason);
    void saveSucceeded();

    const std::optional<QString> &notice(Kind kind) const { return m_notices[size_t(kind)]; }
    // The one notice shown: the present one of highest rank.
    std::optional<Notice> current() const;

    static QString borrowRequestSentText(const QVariantMap &userInfo);
    static QString returnRequestedText(const QVariantMap &userInfo);
    static QString bookBorrowedText(const QVariantMap &userInfo);
    static QString saveFailedText(const QString &reason);
    // Only a text value counts; a missing key or a value of another type gives nothing.
    static std::optional<QString> text(const QVariantMap &userInfo, const char *key);
    static Look look(Kind kind);

    void setSchedulerForTesting(Scheduler scheduler) { m_schedule = std::move(scheduler); }

signals:
    void changed();

private:
    void set(Kind kind, const QString &text);
    void clear(Kind kind);
    void clearLater(Kind kind, std::chrono::milliseconds delay);

    Refresh m_refresh;
    Scheduler m_schedule;
    std::array<std::optional<QString>, 4> m_notices;
};

} // namespace tomekeeper
