/*
 * Runs as a chain of steps that share one Run object. sync() tidies the local people, fetches the
 * account's rows and hands them to merge(), which updates the context and collects the rows to
 * write; push() uploads those and then saves. The consolidation step saves the promotions made
 * just before it, whereas placeholder marks and merged changes stay pending until the save in
 * push(). Ids link a person to a row, and e-mail keys reveal the same person under two ids.
 */
#include "services/cloud/friendcontactssyncservice.h"

#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "models/textutils.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "services/cloud/syncrows.h"
#include "services/cloud/syncrun.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tomekeeper {

namespace {

const QString borrowersTable = QStringLiteral("borrowers");

const QStringList &borrowerColumns()
{
    static const QStringList columns{QStringLiteral("id"),         QStringLiteral("user_id"),
                                     QStringLiteral("name"),       QStringLiteral("contact_info"),
                                     QStringLiteral("date_added"), QStringLiteral("is_removed")};
    return columns;
}

// One row of `borrowers`.
struct RemoteBorrower {
    QUuid id;
    QUuid userID;
    QString name;
    std::optional<QString> contactInfo;
    QDateTime dateAdded;
    bool isRemoved = false;
};

// The fields are read in one pass and the reader is asked once at the end, so a single bad field
// rejects the whole row.
std::optional<RemoteBorrower> readRow(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject row = value.toObject();
    BackendRowReader read(row);
    RemoteBorrower borrower;
    borrower.id = read.uuid("id");
    borrower.userID = read.uuid("user_id");
    borrower.name = read.text("name");
    borrower.contactInfo = read.optionalText("contact_info");
    borrower.dateAdded = read.date("date_added");
    borrower.isRemoved = read.flag("is_removed");
    if (!read.isValid())
        return std::nullopt;
    return borrower;
}

QJsonObject rowFor(const Borrower &person, const QUuid &userID)
{
    QJsonObject row;
    row.insert(QStringLiteral("id"), uuidText(person.id()));
    row.insert(QStringLiteral("user_id"), uuidText(userID));
    row.insert(QStringLiteral("name"), person.name());
    SyncRows::putOptional(row, QStringLiteral("contact_info"), person.contactInfo());
    row.insert(QStringLiteral("date_added"), wireDate(person.dateAdded()));
    row.insert(QStringLiteral("is_removed"), person.isRemoved());
    return row;
}

// The contact field is free text, so only a key with an @ counts as an e-mail. Without this test,
// two people with the same phone number could be taken for one.
bool isEmail(const QString &key)
{
    return key.contains(QLatin1Char('@'));
}

bool sameText(const QString &a, const QString &b)
{
    return TextUtils::localizedCaseInsensitiveCompare(a, b) == 0;
}

// Each callback holds it by shared_ptr, so it lives until the last answer has been handled. The
// people are borrowed from the context, which owns them.
struct Run : SyncRun {
    QUuid user;
    SyncOptions options;
    std::vector<Borrower *> people;
    QJsonArray rows;
};
using RunPtr = std::shared_ptr<Run>;

void push(const RunPtr &run)
{
    // std::exchange hands over the rows and leaves the run's list empty. The context is saved in
    // the callback, after the upload, and the time that took goes into the outcome.
    upsertInBatches(run, borrowersTable, borrowerColumns(), std::exchange(run->rows, {}), run->options.batchSize,
                    [run] {
                        QElapsedTimer saving;
                        saving.start();
                        if (!run->context->save())
                            return run->finish(SyncOutcome::failed(run->context->lastError().description()));
                        run->finish(SyncOutcome::done(saving.elapsed()));
                    });
}

// Local people are the authority on names and contact details: a row changes an existing person
// only through its removed flag. The sets are filled before anything is changed, so the later
// steps judge by the state found when the answer arrived.
void merge(const RunPtr &run, const std::vector<RemoteBorrower> &rows)
{
    ModelContext &context = *run->context;
    QSet<QUuid> localIDs;
    QSet<QString> activeEmails;
    QSet<QUuid> removedIDs;
    for (const Borrower *person : run->people) {
        localIDs.insert(person->id());
        if (person->isRemoved()) {
            removedIDs.insert(person->id());
        } else if (const QString key = SyncRows::emailKey(person->contactInfo()); isEmail(key)) {
            activeEmails.insert(key);
        }
    }
    // E-mails of active rows, by row id; the first row of a repeated id decides.
    QHash<QUuid, QString> remoteEmailByID;
    QHash<QString, QSet<QUuid>> remoteIDsByEmail;
    for (const RemoteBorrower &row : rows) {
        // A row whose person is removed here no longer owns its e-mail. Say person 2 was folded
        // into person 1: row 2 is skipped, row 1 is the sole owner, and person 1 can still be
        // written.
        if (row.isRemoved || removedIDs.contains(row.id) || remoteEmailByID.contains(row.id))
            continue;
        const QString key = SyncRows::emailKey(row.contactInfo);
        if (isEmail(key)) {
            remoteEmailByID.insert(row.id, key);
            remoteIDsByEmail[key].insert(row.id);
        }
    }

    // New people. A repeated id makes one person: two people must never share an id.
    QSet<QUuid> created;
    for (const RemoteBorrower &row : rows) {
        // localIDs also holds removed people, so someone removed here is not created again from a
        // row that is still active.
        if (row.isRemoved || localIDs.contains(row.id) || created.contains(row.id))
            continue;
        const QString key = SyncRows::emailKey(row.contactInfo);
        // A row without an e-mail does not become a person, nor does one whose e-mail an active
        // local person already has, which would only create a duplicate to fold later.
        if (!isEmail(key) || activeEmails.contains(key))
            continue;
        auto person = std::make_unique<Borrower>(row.name, row.contactInfo, row.dateAdded);
        person->setId(row.id);
        // New people are not added to run->people, so this run does not write them back: the
        // backend already has their rows.
        context.insert(std::move(person));
        created.insert(row.id);
    }

    // Removals made on another computer. A person removed here stays removed.
    QHash<QUuid, Borrower *> byID;
    for (Borrower *person : run->people) {
        if (!byID.contains(person->id()))
            byID.insert(person->id(), person);
    }
    for (const RemoteBorrower &row : rows) {
        Borrower *person = byID.value(row.id);
        if (person && !removedIDs.contains(row.id))
            person->setIsRemoved(row.isRemoved);
    }

    for (const Borrower *person : run->people) {
        if (!person->isLive())
            continue;
        // Removed people skip the e-mail check, since their row has to carry the flag to the
        // backend even when another row has the same e-mail.
        if (!person->isRemoved()) {
            const QString key = SyncRows::emailKey(person->contactInfo());
            // Person 1 is left out when row 2 owns the same e-mail, but is written when row 1 is
            // the only owner or no active row has it.
            const auto owners = remoteIDsByEmail.constFind(key);
            // The e-mail already belongs to another active row: writing this person would name it twice.
            if (isEmail(key) && owners != remoteIDsByEmail.constEnd() &&
                std::any_of(owners->begin(), owners->end(), [&](const QUuid &id) { return id != person->id(); }))
                continue;
        }
        run->rows.append(rowFor(*person, run->user));
    }
    push(run);
}

} // namespace

void FriendContactsSyncService::sync(BackendClient &client, const QUuid &userID, ModelContext &context,
                                     StillCurrent stillCurrent, SyncDone done, SyncOptions options)
{
    auto run = std::make_shared<Run>();
    run->client = &client;
    run->user = userID;
    run->context = &context;
    run->stillCurrent = std::move(stillCurrent);
    run->done = std::move(done);
    run->options = options;

    // The order matters: promotion may add people or e-mails that duplicate others, so
    // consolidation follows it, and the people are fetched after both so that the list includes
    // the additions.
    if (!promoteImportedLibrariesToFriends(context))
        return run->finish(SyncOutcome::failed(SyncRows::libraryUnreadable()));
    if (const std::optional<QString> error = consolidateDuplicateEmails(context))
        return run->finish(SyncOutcome::failed(*error));
    const std::optional<std::vector<Borrower *>> people = context.tryFetch<Borrower>();
    if (!people)
        return run->finish(SyncOutcome::failed(SyncRows::libraryUnreadable()));
    run->people = *people;
    for (Borrower *person : run->people) {
        // Marked before the request, so that merge() counts them as removed and sends the flag to
        // the backend.
        if (isHistoricalPlaceholder(*person))
            person->setIsRemoved(true);
    }

    const RestRequest read = RestRequest::from(borrowersTable)
                                 .select()
                                 .eq(QStringLiteral("user_id"), uuidText(userID))
                                 .order(QStringLiteral("id"));
    client.fetchAll(read, [run](const QJsonArray &rows, const std::optional<BackendError> &error) {
        // The session may have changed while the request was under way; the rows must then not
        // reach the context.
        if (!run->isCurrent())
            return;
        if (error)
            return run->finish(SyncOutcome::failed(error->description()));
        std::vector<RemoteBorrower> remote;
        remote.reserve(size_t(rows.size()));
        for (const QJsonValue &value : rows) {
            const std::optional<RemoteBorrower> row = readRow(value);
            // One unreadable row fails the sync before merge() starts. Skipping it would make its
            // e-mail look unowned and could let a second row claim it.
            if (!row)
                return run->finish(SyncOutcome::failed(SyncRows::unreadableRow(borrowersTable)));
            // The query already filters by account; checking again keeps a row of another account
            // from becoming a local person.
            if (row->userID == run->user)
                remote.push_back(*row);
        }
        merge(run, remote);
    });
}

bool FriendContactsSyncService::promoteImportedLibrariesToFriends(ModelContext &context)
{
    const std::optional<std::vector<FriendLibrary *>> libraries = context.tryFetch<FriendLibrary>();
    if (!libraries)
        return false;
    const std::optional<std::vector<Borrower *>> fetched = context.tryFetch<Borrower>();
    if (!fetched)
        return false;
    // Grows with each person created below, so a second library with the same name or e-mail finds
    // that person and does not create another.
    std::vector<Borrower *> people = *fetched;
    for (const FriendLibrary *library : *libraries) {
        const QString name = TextUtils::trimmedWhitespaceAndNewlines(library->name());
        if (name.isEmpty())
            continue;
        QString email = SyncRows::emailKey(library->email());
        if (!isEmail(email))
            email.clear();
        Borrower *match = nullptr;
        if (!email.isEmpty()) {
            for (Borrower *person : people) {
                const QString key = SyncRows::emailKey(person->contactInfo());
                if (isEmail(key) && key == email) {
                    match = person;
                    break;
                }
            }
        }
        // The name is tried only when the e-mail found nobody. Removed people take part in both
        // searches, so the library of a removed friend does not bring them back as a new person.
        if (!match) {
            for (Borrower *person : people) {
                if (sameText(person->name(), name)) {
                    match = person;
                    break;
                }
            }
        }
        if (!match) {
            people.push_back(context.insert(std::make_unique<Borrower>(
                name, email.isEmpty() ? std::nullopt : std::optional<QString>(email), DayCalendar::current().now())));
            continue;
        }
        // An e-mail is filled in only where the person has none; an existing one stays even if the
        // library gives a different one.
        if (!email.isEmpty() && !isEmail(SyncRows::emailKey(match->contactInfo())))
            match->setContactInfo(email);
    }
    return true;
}

std::optional<QString> FriendContactsSyncService::consolidateDuplicateEmails(ModelContext &context)
{
    const std::optional<std::vector<Borrower *>> people = context.tryFetch<Borrower>();
    if (!people)
        return SyncRows::libraryUnreadable();
    // Groups in the order their first member was fetched, members in fetch order.
    QHash<QString, size_t> groupOf;
    // groupOf holds positions in this vector and not pointers, because push_back may move the
    // groups.
    std::vector<std::pair<QString, std::vector<Borrower *>>> groups;
    for (Borrower *person : *people) {
        const QString key = SyncRows::emailKey(person->contactInfo());
        if (!isEmail(key))
            continue;
        const auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            groupOf.insert(key, groups.size());
            groups.push_back({key, {person}});
        } else {
            groups[*it].second.push_back(person);
        }
    }
    for (const auto &[key, members] : groups) {
        if (members.size() < 2)
            continue;
        // Candidates are compared pair by pair, and a later criterion counts only when the earlier
        // ones tie. A person with a custom name and 1 loan beats one without a custom name who has
        // 5 loans. On a full tie the one fetched first stays.
        Borrower *keeper = nullptr;
        for (Borrower *candidate : members) {
            if (candidate->isRemoved())
                continue;
            if (!keeper) {
                keeper = candidate;
                continue;
            }
            const bool candidateCustom = hasCustomName(*candidate, key);
            const bool keeperCustom = hasCustomName(*keeper, key);
            if (candidateCustom != keeperCustom) {
                if (candidateCustom)
                    keeper = candidate;
                continue;
            }
            if (candidate->loans().size() != keeper->loans().size()) {
                if (candidate->loans().size() > keeper->loans().size())
                    keeper = candidate;
                continue;
            }
            if (candidate->dateAdded() < keeper->dateAdded())
                keeper = candidate;
        }
        // Here every member is already removed, so nobody can take over the loans and the group
        // stays as it is.
        if (!keeper)
            continue;
        // Members that were already removed are included, so their loans move to the keeper too.
        for (Borrower *member : members) {
            if (member == keeper)
                continue;
            // A copy, since setBorrower() may change the member's own list while the loop runs.
            const std::vector<Loan *> loans = member->loans();
            for (Loan *loan : loans)
                loan->setBorrower(keeper);
            member->setIsRemoved(true);
        }
    }
    // Runs even when no group was folded, because within sync() this save also stores the people
    // just promoted.
    if (!context.save())
        return context.lastError().description();
    return std::nullopt;
}

bool FriendContactsSyncService::isHistoricalPlaceholder(const Borrower &person)
{
    return sameText(TextUtils::trimmedWhitespaceAndNewlines(person.name()), QString::fromLatin1(defaultFriendName)) &&
           !isEmail(SyncRows::emailKey(person.contactInfo()));
}

bool FriendContactsSyncService::hasCustomName(const Borrower &person, const QString &email)
{
    const QString name = TextUtils::trimmedWhitespaceAndNewlines(person.name());
    if (name.isEmpty())
        return false;
    QString localPart = email;
    // Takes the first non-empty piece around the @. If the part before it is "sam", the name "Sam"
    // is not custom, but "Sam from work" is.
    for (const QString &piece : email.split(QLatin1Char('@'))) {
        if (!piece.isEmpty()) {
            localPart = piece;
            break;
        }
    }
    if (sameText(name, localPart))
        return false;
    return !isHistoricalPlaceholder(person);
}

} // namespace tomekeeper
