/*
 * Keeps notification requests until their calendar moment comes, then shows them through the
 * notifier. m_pending is the working list and the JSON file its copy on disk: load() fills the
 * list at construction, and adding, removing and delivering change it, then save it and arm the
 * timer again. Requests are kept as date components, not as instants, so their moments are worked
 * out anew at each arming and delivery and follow a changed time zone. The timer leads to
 * deliverDueRequests(), which arms it for the next wait.
 */
#include "platform/notifications/desktopnotificationcenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace tomekeeper {

namespace {

// load() does not look at this number, so raising it alone would not keep an older layout from
// being read.
constexpr int fileFormat = 1;

// Both directions of the JSON conversion walk this table, so a row added here is written and read
// alike. The names are keys in saved files: after renaming one, its stored values are passed over.
const std::pair<const char *, std::optional<int> DateComponents::*> componentFields[] = {
    {"year", &DateComponents::year}, {"month", &DateComponents::month},   {"day", &DateComponents::day},
    {"hour", &DateComponents::hour}, {"minute", &DateComponents::minute}, {"second", &DateComponents::second},
};

// Needs a request with a trigger, which holds for those in m_pending. Absent components are left
// out rather than written as 0, so they come back absent.
QJsonObject toJson(const NotificationRequest &request)
{
    QJsonObject trigger;
    for (const auto &[name, field] : componentFields) {
        if (const std::optional<int> &value = request.trigger->dateComponents.*field)
            trigger.insert(QLatin1String(name), *value);
    }
    return {
        {QStringLiteral("identifier"), request.identifier},
        {QStringLiteral("title"), request.content.title},
        {QStringLiteral("body"), request.content.body},
        {QStringLiteral("sound"), request.content.defaultSound},
        {QStringLiteral("trigger"), trigger},
    };
}

std::optional<NotificationRequest> fromJson(const QJsonObject &object)
{
    const QJsonValue identifier = object.value(QLatin1String("identifier"));
    const QJsonValue trigger = object.value(QLatin1String("trigger"));
    // Without these two a request could be neither replaced nor timed; the other fields fall back
    // to empty text or false.
    if (!identifier.isString() || !trigger.isObject())
        return std::nullopt;
    NotificationRequest request;
    request.identifier = identifier.toString();
    request.content.title = object.value(QLatin1String("title")).toString();
    request.content.body = object.value(QLatin1String("body")).toString();
    request.content.defaultSound = object.value(QLatin1String("sound")).toBool();
    CalendarNotificationTrigger calendar;
    const QJsonObject fields = trigger.toObject();
    for (const auto &[name, field] : componentFields) {
        const QJsonValue value = fields.value(QLatin1String(name));
        if (value.isDouble())
            calendar.dateComponents.*field = value.toInt();
    }
    request.trigger = calendar;
    return request;
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(const QString &folder, const QDBusConnection &bus,
                                                     Environment environment, QObject *parent)
    : QObject(parent)
    , m_filePath(QDir(folder).filePath(requestsFileName()))
    , m_environment(std::move(environment))
    , m_notifier(bus)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotificationCenter::deliverDueRequests);
    // Only fills the list; the delivery queued below takes out what is due and arms the timer for
    // the rest.
    load();
    // What fell due while the program was closed is shown once the event loop runs, not from inside start-up.
    QTimer::singleShot(0, this, &DesktopNotificationCenter::deliverDueRequests);
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

void DesktopNotificationCenter::requestAuthorization(AuthorizationOptions, AuthorizationCompletion completion)
{
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion)] { completion(true, std::nullopt); }, Qt::QueuedConnection);
}

void DesktopNotificationCenter::add(const NotificationRequest &request, AddCompletion completion)
{
    if (!request.trigger) {
        // Showing at once also replaces a waiting request with the same identifier; the file is
        // written only if there was one.
        const bool saved = !removePending(request.identifier) || save();
        armTimer();
        m_notifier.show(request.content);
        complete(std::move(completion), saved ? std::nullopt : std::optional(NotificationError::CannotSave));
        return;
    }
    if (request.trigger->repeats) {
        complete(std::move(completion), NotificationError::UnsupportedTrigger);
        return;
    }
    // The checks come before removePending(), so a refused request leaves an earlier one with its
    // identifier waiting.
    const std::optional<QDateTime> moment = triggerMoment(request.trigger->dateComponents, zone());
    if (!moment) {
        complete(std::move(completion), NotificationError::InvalidTrigger);
        return;
    }
    const bool replaced = removePending(request.identifier);
    // A moment equal to now counts as past, as in deliverDueRequests(). Such a request is not
    // kept, but the one it replaces is still removed.
    const bool ahead = *moment > now();
    if (ahead)
        m_pending.append(request);
    const bool saved = (!ahead && !replaced) || save();
    armTimer();
    complete(std::move(completion), saved ? std::nullopt : std::optional(NotificationError::CannotSave));
}

void DesktopNotificationCenter::removePendingNotificationRequests(const QStringList &identifiers)
{
    bool removed = false;
    // The call stands left of the ||; the other way round, the first success would keep later
    // identifiers from being removed.
    for (const QString &identifier : identifiers)
        removed = removePending(identifier) || removed;
    if (removed) {
        save();
        armTimer();
    }
}

std::optional<QDateTime> DesktopNotificationCenter::triggerMoment(const DateComponents &components,
                                                                  const QTimeZone &zone)
{
    if (!components.year || !components.month || !components.day)
        return std::nullopt;
    const QDate date(*components.year, *components.month, *components.day);
    // A bare date means midnight. A value out of range, such as hour 24, makes the time invalid
    // and the trigger is refused.
    const QTime time(components.hour.value_or(0), components.minute.value_or(0), components.second.value_or(0));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(date, time, zone);
    if (moment.isValid())
        return moment;
    // A local time skipped by a clock change: read with the offset before the change, it falls just after it.
    const QDateTime wall(date, time, QTimeZone::utc());
    // Where clocks jump from 02:00 to 03:00 and the offset grows from one hour to two, 02:30
    // becomes 01:30 UTC, which is 03:30 local time. The offset is looked up a day earlier because
    // wall is local time labelled as UTC and may itself lie past the change.
    const QDateTime shifted = wall.addSecs(-zone.offsetFromUtc(wall.addDays(-1))).toTimeZone(zone);
    if (!shifted.isValid())
        return std::nullopt;
    return shifted;
}

QDateTime DesktopNotificationCenter::now() const
{
    return m_environment.clock ? m_environment.clock() : QDateTime::currentDateTimeUtc();
}

QTimeZone DesktopNotificationCenter::zone() const
{
    return m_environment.timeZone ? *m_environment.timeZone : QTimeZone::systemTimeZone();
}

void DesktopNotificationCenter::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A damaged file reads as holding what it still names correctly; the next change writes a sound one.
    const QJsonArray requests =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("requests")).toArray();
    for (const QJsonValue &value : requests) {
        std::optional<NotificationRequest> request = fromJson(value.toObject());
        if (request && !request->identifier.isEmpty()) {
            // When the file repeats an identifier the last one wins, which keeps identifiers
            // unique in the list.
            removePending(request->identifier);
            m_pending.append(std::move(*request));
        }
    }
}

bool DesktopNotificationCenter::save() const
{
    QJsonArray requests;
    for (const NotificationRequest &request : m_pending)
        requests.append(toJson(request));
    const QJsonObject root{{QStringLiteral("format"), fileFormat}, {QStringLiteral("requests"), requests}};

    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file that commit() puts in place, so a failure leaves the
    // earlier file whole. A failed write also makes commit() return false.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

// Changes only the list in memory; saving and arming the timer are left to the caller.
bool DesktopNotificationCenter::removePending(const QString &identifier)
{
    return m_pending.removeIf([&](const NotificationRequest &r) { return r.identifier == identifier; }) > 0;
}

void DesktopNotificationCenter::deliverDueRequests()
{
    const QDateTime current = now();
    const QTimeZone localZone = zone();
    QList<std::pair<QDateTime, NotificationRequest>> due;
    // One pass removes what is due and copies it for showing. A request whose components name no
    // moment, as a damaged file may hold, is removed without being shown.
    const qsizetype taken = m_pending.removeIf([&](const NotificationRequest &request) {
        const std::optional<QDateTime> moment = triggerMoment(request.trigger->dateComponents, localZone);
        if (moment && *moment > current)
            return false;
        if (moment)
            due.append({*moment, request});
        return true;
    });
    if (taken > 0) {
        // Written before showing, so that a request is shown at most once even if the program stops here.
        save();
        // Oldest first; requests with equal moments keep their order in the list.
        std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &entry : due)
            m_notifier.show(entry.second.content);
    }
    // Needed even when nothing was due, since the timer may have fired only because its wait was
    // cut short.
    armTimer();
}

void DesktopNotificationCenter::armTimer()
{
    const QDateTime current = now();
    const QTimeZone localZone = zone();
    std::optional<QDateTime> next;
    for (const NotificationRequest &request : m_pending) {
        const std::optional<QDateTime> moment = triggerMoment(request.trigger->dateComponents, localZone);
        if (moment && (!next || *moment < *next))
            next = moment;
    }
    if (!next) {
        m_timer.stop();
        return;
    }
    // With ten minutes to go and the default interval, the timer fires after 60000 ms, finds
    // nothing due and is armed again; with 25 seconds left it waits 25000 ms. An overdue moment
    // gives 0. The interval must not be negative, as clamp needs its bounds in order.
    const qint64 wait = std::clamp<qint64>(current.msecsTo(*next), 0, m_environment.recheckInterval.count());
    m_timer.start(std::chrono::milliseconds(wait));
}

void DesktopNotificationCenter::complete(AddCompletion completion, std::optional<NotificationError> error)
{
    // Queued on this object, so add() has returned before the completion runs, and none runs once
    // the object is destroyed.
    if (completion)
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), error] { completion(error); }, Qt::QueuedConnection);
}

} // namespace tomekeeper
