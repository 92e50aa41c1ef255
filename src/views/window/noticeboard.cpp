/*
 * Turns loan and save events into short texts, holding at most one per kind in m_notices. A
 * notification passes from receive to its handler, which stores the text with set and hands its
 * removal to clearLater; a failed save has no timer and waits for saveSucceeded. Storing a text or
 * removing a present one emits changed, and listeners then ask current what to show.
 */
#include "views/window/noticeboard.h"

#include "services/cloud/cloudsession.h"
#include "views/common/theme.h"

#include <QPointer>
#include <QTimer>

namespace tomekeeper {

namespace {
QString quoted(const QString &title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}
} // namespace

NoticeBoard::NoticeBoard(Refresh refreshBorrowRequests, QObject *parent)
    : QObject(parent)
    , m_refresh(std::move(refreshBorrowRequests))
{
    // The board is the timer's context object, so a callback still pending when the board is
    // destroyed is dropped. The bare this captured in clearLater relies on that, and a replacement
    // scheduler must keep to it too.
    m_schedule = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(callback));
    };
}

void NoticeBoard::receive(const QString &name, const QVariantMap &userInfo)
{
    if (name == QLatin1String(CloudSession::borrowRequestSentNotification))
        borrowRequestSent(userInfo);
    else if (name == QLatin1String(CloudSession::returnRequestedNotification))
        returnRequested(userInfo);
    else if (name == QLatin1String(CloudSession::bookBorrowedNotification))
        bookBorrowed(userInfo);
}

void NoticeBoard::borrowRequestSent(const QVariantMap &userInfo)
{
    set(Kind::BorrowRequestSent, borrowRequestSentText(userInfo));
    // The notice stays up through the refresh, then for its own time.
    QPointer<NoticeBoard> board(this);
    // The refresh may end after the board is gone, so the callback checks a QPointer. A refresh of
    // 2 seconds keeps the notice up for about 5 in all.
    const auto afterRefresh = [board] {
        if (board)
            board->clearLater(Kind::BorrowRequestSent, borrowRequestSentLifetime);
    };
    if (m_refresh)
        m_refresh(afterRefresh);
    else
        afterRefresh();
}

void NoticeBoard::returnRequested(const QVariantMap &userInfo)
{
    set(Kind::ReturnRequested, returnRequestedText(userInfo));
    clearLater(Kind::ReturnRequested, returnRequestedLifetime);
}

void NoticeBoard::bookBorrowed(const QVariantMap &userInfo)
{
    set(Kind::BookBorrowed, bookBorrowedText(userInfo));
    clearLater(Kind::BookBorrowed, bookBorrowedLifetime);
}

void NoticeBoard::automaticSaveFailed(const QString &reason)
{
    // While a notice is up, a further failure emits nothing and its reason is not shown.
    if (!notice(Kind::SaveFailed))
        set(Kind::SaveFailed, saveFailedText(reason));
}

void NoticeBoard::saveSucceeded()
{
    clear(Kind::SaveFailed);
}

std::optional<NoticeBoard::Notice> NoticeBoard::current() const
{
    // This list sets the rank, not the enum's values, so a new kind must be added here as well to
    // be shown.
    for (const Kind kind : {Kind::ReturnRequested, Kind::BookBorrowed, Kind::BorrowRequestSent, Kind::SaveFailed}) {
        if (const auto &text = notice(kind))
            return Notice{kind, *text};
    }
    return std::nullopt;
}

std::optional<QString> NoticeBoard::text(const QVariantMap &userInfo, const char *key)
{
    // A missing key gives an invalid QVariant, whose type is not QString either, so one check
    // covers both cases. An empty string still counts as text and keeps the callers' fallback
    // words from being used.
    const QVariant value = userInfo.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

QString NoticeBoard::borrowRequestSentText(const QVariantMap &userInfo)
{
    const QString title = text(userInfo, CloudSession::bookTitleKey).value_or(QStringLiteral("book"));
    return QStringLiteral("Requested ") + quoted(title);
}

QString NoticeBoard::returnRequestedText(const QVariantMap &userInfo)
{
    // With neither key present this reads: Your friend asked for “a book” back.
    const QString title = text(userInfo, CloudSession::bookTitleKey).value_or(QStringLiteral("a book"));
    const QString owner = text(userInfo, CloudSession::ownerNameKey).value_or(QStringLiteral("Your friend"));
    return owner + QStringLiteral(" asked for ") + quoted(title) + QStringLiteral(" back");
}

QString NoticeBoard::bookBorrowedText(const QVariantMap &userInfo)
{
    const QString title = text(userInfo, CloudSession::bookTitleKey).value_or(QStringLiteral("a book"));
    const QString borrower = text(userInfo, CloudSession::borrowerNameKey).value_or(QStringLiteral("A friend"));
    return borrower + QStringLiteral(" borrowed ") + quoted(title) + QStringLiteral(" \u2014 moved to Lent Out");
}

QString NoticeBoard::saveFailedText(const QString &reason)
{
    QString text = QStringLiteral("Your changes could not be saved: ") + reason.trimmed();
    // The reason "disk full" gains a full stop before the next sentence, while "Disk full." keeps
    // its own.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral(" They are kept, and saving is tried again.");
}

NoticeBoard::Look NoticeBoard::look(Kind kind)
{
    switch (kind) {
    case Kind::ReturnRequested:
        return Look{QStringLiteral("exclamationmark.circle.fill"), Qt::white, Theme::withOpacity(Theme::ruby(), 0.96)};
    case Kind::BookBorrowed:
        return Look{QStringLiteral("books.vertical.fill"), Theme::lead(), Theme::withOpacity(Theme::amber(), 0.96)};
    case Kind::BorrowRequestSent:
        return Look{QStringLiteral("checkmark.circle.fill"), Theme::lead(), Theme::withOpacity(Theme::emerald(), 0.94)};
    case Kind::SaveFailed:
        return Look{QStringLiteral("exclamationmark.triangle.fill"), Theme::lead(),
                    Theme::withOpacity(Theme::systemOrange(), 0.96)};
    }
    return {};
}

void NoticeBoard::set(Kind kind, const QString &text)
{
    // The enum value is the index, 0 for ReturnRequested to 3 for SaveFailed, so a fifth kind
    // needs a larger array.
    m_notices[size_t(kind)] = text;
    emit changed();
}

void NoticeBoard::clear(Kind kind)
{
    // A timer can fire after an earlier one has already emptied the slot; nothing changes then, so
    // no signal goes out.
    if (!m_notices[size_t(kind)])
        return;
    m_notices[size_t(kind)].reset();
    emit changed();
}

void NoticeBoard::clearLater(Kind kind, std::chrono::milliseconds delay)
{
    // Two loans 3 seconds apart share one slot: the first timer clears it at 5 seconds, so the
    // second text shows for 2.
    m_schedule(delay, [this, kind] { clear(kind); });
}

} // namespace tomekeeper
