/*
 * Turns a loan's due date into a notification request and hands it to the notification centre once
 * permission is granted. Scheduling and cancelling both raise a count kept per loan, and the
 * permission answer compares its own number with that count before adding anything. The count is
 * shared with the waiting answers, so it stays readable even after the service is gone.
 */
#include "services/lending/reminderservice.h"

#include "models/daycalendar.h"
#include "platform/desktop/applicationbundle.h"
#include "platform/notifications/usernotificationcenter.h"
#include "store/uuidtext.h"

namespace tomekeeper {

ReminderService::ReminderService(UserNotificationCenter &center, InstallationCheck runsFromApplicationBundle)
    : m_center(center)
    , m_runsFromApplicationBundle(runsFromApplicationBundle
                                      ? std::move(runsFromApplicationBundle)
                                      : InstallationCheck(&ApplicationBundle::runsFromApplicationBundle))
{
}

QString ReminderService::reminderBody(const QString &bookTitle, const QString &borrowerName)
{
    return QStringLiteral("“") + bookTitle + QStringLiteral("” is due back from ") + borrowerName +
           QStringLiteral(" today — open Quillory to send a reminder.");
}

void ReminderService::scheduleReminder(const QUuid &loanID, const QString &bookTitle, const QString &borrowerName,
                                       const QDateTime &, const QDateTime &reminderDate)
{
    if (!isActive())
        return;
    const QDate day = DayCalendar::current().localDate(reminderDate);
    // An invalid date leaves before the count is raised, so an earlier reminder of the loan is
    // left as it was.
    if (!day.isValid())
        return;

    NotificationRequest request;
    request.identifier = uuidText(loanID);
    request.content = {reminderTitle(), reminderBody(bookTitle, borrowerName), true};
    DateComponents components;
    components.year = day.year();
    components.month = day.month();
    components.day = day.day();
    components.hour = 9;
    request.trigger = CalendarNotificationTrigger{components, false};

    // Asked every time: the desktop answers from what the user decided before. The answer may outlive this
    // service, so it holds copies and the centre, whose pending answers go with it.
    UserNotificationCenter *center = &m_center;
    // Counting starts at 1. If a schedule takes 1 and a cancel follows, the count is 2, so the
    // answer to call 1 no longer matches and adds nothing; scheduling again takes 3.
    const quint64 call = ++(*m_calls)[request.identifier];
    m_center.requestAuthorization(
        UserNotificationCenter::AuthorizationOption::Alert | UserNotificationCenter::AuthorizationOption::Sound,
        [center, request, calls = m_calls, call](bool granted, std::optional<NotificationError>) {
            if (granted && calls->value(request.identifier) == call)
                center->add(request);
        });
}

void ReminderService::cancelReminder(const QUuid &loanID)
{
    if (!isActive())
        return;
    const QString identifier = uuidText(loanID);
    // The count is raised and not erased: starting again from 1 would let an old answer match a
    // new call.
    ++(*m_calls)[identifier];
    m_center.removePendingNotificationRequests({identifier});
}

bool ReminderService::isActive() const
{
    return m_runsFromApplicationBundle();
}

} // namespace tomekeeper
