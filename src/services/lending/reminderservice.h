#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace tomekeeper {

class UserNotificationCenter;

// The due-date reminder of a loan: one notification at 09:00 local time of the due day, pending under the
// loan's identifier, so a later cancel needs nothing but the loan. It acts only when the program runs as
// installed, so development builds and tests post nothing. The application shares one instance.
class ReminderService {
public:
    using InstallationCheck = std::function<bool()>;

    explicit ReminderService(UserNotificationCenter &center, InstallationCheck runsFromApplicationBundle = {});

    // Returns at once; the request is added once the permission answer arrives, and only when it is granted.
    // Only the calendar day of `reminderDate` counts. Nothing here fails in a way the caller sees.
    void scheduleReminder(const QUuid &loanID, const QString &bookTitle, const QString &borrowerName,
                          const QDateTime &checkoutDate, const QDateTime &reminderDate);
    // A loan without a pending reminder is no error; a reminder already shown stays shown. A scheduling still
    // waiting for its permission answer is dropped too, so a book returned at once never gets its reminder.
    void cancelReminder(const QUuid &loanID);

    static QString reminderTitle() { return QStringLiteral("Book due back"); }
    static QString reminderBody(const QString &bookTitle, const QString &borrowerName);

private:
    bool isActive() const;

    UserNotificationCenter &m_center;
    InstallationCheck m_runsFromApplicationBundle;
    // Per identifier, counts schedules and cancels; an answer that arrives after a later call is stale.
    std::shared_ptr<QHash<QString, quint64>> m_calls = std::make_shared<QHash<QString, quint64>>();
};

} // namespace tomekeeper
