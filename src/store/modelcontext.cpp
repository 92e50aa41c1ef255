/*
 * Keeps an in-memory graph of records in step with a store: every edit goes into pending lists of
 * inserts, dirty records and deletes, and a save turns those lists into row writes. Each edit also
 * updates the owners' child lists, calls the observers at once and queues one combined change
 * signal. A save moves the lists into a PendingWrite, writes it directly or on a worker thread,
 * then either settles the records as stored or merges the lists back. All record state belongs to
 * the context's thread; the worker sees only row copies passed through a locked queue. Before a
 * record is altered its old state must be captured, because both rollback and a running write
 * depend on it.
 */
#include "store/modelcontext.h"

#include "store/externalspill.h"
#include "store/sqlitestore.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace tomekeeper {

// A save's pending changes, taken out of the context's lists while they are written and put back if the
// write fails. Changes made meanwhile (while a background write runs) start new lists of their own.
struct ModelContext::PendingWrite {
    SqliteStore::WriteBatch batch;
    std::vector<Record *> inserts;
    std::vector<std::pair<Record *, quint64>> changed; // with the properties that had changed
    std::vector<Record *> deletes;
    std::unordered_map<Record *, Snapshot> snapshots;
    // The inserts of a background write, handed to its worker a portion at a time. This thread copies
    // rows in (put), the worker takes them out (take); `next` is this thread's own.
    class Feed {
    public:
        // Rows moved per step, both when this thread copies and when the worker takes them.
        static constexpr size_t portion = 4096;
        size_t next = 0; // the first of `inserts` not yet looked at

        // Whether this thread should copy more: the worker still takes rows and fewer than `waiting` wait.
        bool wants(size_t waiting)
        {
            // Both threads touch the queue and the two flags, so each access holds the mutex;
            // `next` needs no lock because the worker never reads it.
            const std::lock_guard lock(m_mutex);
            return !m_closed && !m_stopped && m_rows.size() < waiting;
        }
        void put(std::vector<SqliteStore::RowWrite> rows, bool last)
        {
            {
                const std::lock_guard lock(m_mutex);
                std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
                // Once closed the feed stays closed, so a later put with `last` false cannot
                // reopen it.
                m_closed = m_closed || last;
            }
            // Notified after the lock is released, so the woken worker does not run straight into
            // a held mutex. One waiter exists, so notify_one is enough.
            m_ready.notify_one();
        }
        // The next portion, waiting for it; none once every insert is taken. `more` tells whether others follow.
        std::vector<SqliteStore::RowWrite> take(bool &more)
        {
            std::unique_lock lock(m_mutex);
            // The predicate also covers spurious wake-ups and rows put before the wait began. An
            // empty queue ends the wait only when the feed is closed, which is how the final,
            // empty result arises.
            m_ready.wait(lock, [this] { return !m_rows.empty() || m_closed; });
            // Takes at most one portion: with 10,000 rows queued and the feed closed, successive
            // calls return 4096, 4096, 1808 and then 0 rows.
            const auto end = m_rows.begin() + qsizetype(std::min(m_rows.size(), portion));
            std::vector<SqliteStore::RowWrite> rows(std::make_move_iterator(m_rows.begin()),
                                                    std::make_move_iterator(end));
            m_rows.erase(m_rows.begin(), end);
            // Becomes false as soon as the feed is closed, even with rows still queued, because
            // the caller uses it to decide whether to ask for more copying.
            more = !m_closed;
            return rows;
        }
        // The worker has ended and takes no more.
        void stop()
        {
            const std::lock_guard lock(m_mutex);
            // Makes wants() answer false, so a write that ended early does not have the remaining
            // inserts copied for nobody.
            m_stopped = true;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_ready;
        std::deque<SqliteStore::RowWrite> m_rows;
        bool m_closed = false; // every insert is copied
        bool m_stopped = false;
    };
    std::unique_ptr<Feed> feed;
    std::thread worker;
    // Set by the worker as its last step before waking the owner thread and polled there, hence
    // atomic.
    std::atomic_bool ended = false;
    // Touched only by the context's thread, after the worker has been joined.
    bool finished = false;
    // The worker fills this and `error` without a lock; they are read only after join(), which
    // orders the accesses.
    bool succeeded = false;
    StoreError error;
};

ModelContext::ModelContext(const Schema &schema, SqliteStore *store, QObject *parent)
    : QObject(parent)
    , m_schema(schema)
    , m_store(store)
    , m_entities(schema.entities.size())
    , m_spill(std::make_unique<ExternalSpill>())
{
    m_autosaveTimer.setSingleShot(true);
    // The timer can fire when everything has been saved or rolled back already, hence the check.
    // Only this automatic path emits saveFailed; a direct caller of save() gets the result itself.
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] {
        if (hasChanges() && !save())
            emit saveFailed(m_lastError);
    });
}

ModelContext::~ModelContext()
{
    // The worker uses the store and posts calls to this object, and destroying a joinable
    // std::thread terminates the program, so it is joined before any member goes.
    finishBackgroundWrite();
}

// Entities are matched by address, not by name, so a record must refer to the very description
// objects listed in the schema. The result indexes both the schema's list and m_entities; an
// unknown type ends the program.
int ModelContext::entityIndex(const EntityDescription &entity) const
{
    for (size_t i = 0; i < m_schema.entities.size(); ++i) {
        if (m_schema.entities[i] == &entity)
            return int(i);
    }
    qFatal("record type %s is not part of the schema", qPrintable(entity.name));
}

ModelContext::EntityState &ModelContext::state(const EntityDescription &entity)
{
    return m_entities[size_t(entityIndex(entity))];
}

const std::vector<Record *> &ModelContext::liveRecords(const EntityDescription &entity) const
{
    return m_entities[size_t(entityIndex(entity))].live;
}

// Works in two passes: first all records of every entity, then the links between them, since a
// link may point to an entity loaded later. No observer is called and no change is noted, so
// loaded records do not count as unsaved.
bool ModelContext::loadFromStore(StoreError *error)
{
    std::vector<SqliteStore::Link> links;
    for (size_t e = 0; e < m_schema.entities.size(); ++e) {
        std::vector<std::unique_ptr<Record>> records;
        if (!m_store->loadEntity(*m_schema.entities[e], records, links, error))
            return false;
        EntityState &entityState = m_entities[e];
        entityState.live.reserve(records.size());
        for (auto &owned : records) {
            owned->m_context = this;
            owned->m_status = Record::Status::Saved;
            owned->m_onDisk = true;
            // The next id lies above the highest one loaded: ids 3 and 7 give 8, and an empty
            // table keeps the initial 1.
            entityState.nextID = std::max(entityState.nextID, owned->m_pk + 1);
            entityState.live.push_back(owned.get());
            m_owned.push_back(std::move(owned));
        }
    }
    for (const SqliteStore::Link &link : links) {
        const ToOneDescription &toOne = link.record->entity().toOnes[size_t(link.toOneIndex)];
        const auto &targets = liveRecords(toOne.target());
        // The binary search needs each entity's records in ascending id order, so loadEntity has
        // to deliver them that way.
        const auto it = std::lower_bound(targets.begin(), targets.end(), link.targetID,
                                         [](const Record *r, qint64 pk) { return r->m_pk < pk; });
        if (it == targets.end() || (*it)->m_pk != link.targetID)
            continue; // a dangling reference reads as absent
        toOne.setRaw(*link.record, *it);
        Record &owner = **it;
        owner.entity().toManys[size_t(owner.entity().toManyIndex(toOne.inverse))].append(owner, link.record);
    }
    return true;
}

// Expects a detached record. The id is given before the record joins the live list, and ids only
// grow, so appending keeps that list sorted for the binary searches elsewhere.
void ModelContext::adopt(std::unique_ptr<Record> owned)
{
    Record &record = *owned;
    Q_ASSERT(record.m_status == Record::Status::Detached);
    EntityState &entityState = state(record.entity());
    record.m_context = this;
    record.m_pk = entityState.nextID++;
    record.m_status = Record::Status::Inserted;
    entityState.live.push_back(&record);
    m_owned.push_back(std::move(owned));
    m_pendingInserts.push_back(&record);
    // Links work in both directions: the record joins owners that are already live, and dependents
    // that were linked to it earlier now join its own lists.
    attachToOwners(record);
    if (!m_waitingLinks.empty())
        attachWaitingDependents(record);
    const EntityDescription &entity = record.entity();
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        if (entity.fields[i].external)
            boundUnsavedExternalBytes(record, int(i));
    }

    m_pendingChanges.inserted.insert(&record);
    noteEntity(record);
    notify({RecordEvent::Kind::Inserted, &record, -1});
    scheduleFlush();
}

// A target that is not live yet cannot list the record, so the pair of record and to-one index
// waits until attachWaitingDependents sees that owner adopted.
void ModelContext::attachToOwners(Record &record)
{
    const EntityDescription &entity = record.entity();
    for (size_t i = 0; i < entity.toOnes.size(); ++i) {
        const ToOneDescription &toOne = entity.toOnes[i];
        Record *owner = toOne.get(record);
        if (owner && owner->isLive()) {
            owner->entity().toManys[size_t(owner->entity().toManyIndex(toOne.inverse))].append(*owner, &record);
            noteTouched(owner);
        } else if (owner) {
            m_waitingLinks.emplace_back(&record, int(i));
        }
    }
}

void ModelContext::attachWaitingDependents(Record &owner)
{
    // The predicate does the work as it filters: a link pointing at this owner is attached and
    // dropped, the others keep waiting.
    std::erase_if(m_waitingLinks, [&](const std::pair<Record *, int> &link) {
        Record &child = *link.first;
        const ToOneDescription &toOne = child.entity().toOnes[size_t(link.second)];
        if (toOne.get(child) != &owner)
            return false;
        owner.entity().toManys[size_t(owner.entity().toManyIndex(toOne.inverse))].append(owner, &child);
        return true;
    });
}

void ModelContext::detachFromOwners(Record &record)
{
    const EntityDescription &entity = record.entity();
    for (const ToOneDescription &toOne : entity.toOnes) {
        Record *owner = toOne.get(record);
        if (owner) {
            owner->entity().toManys[size_t(owner->entity().toManyIndex(toOne.inverse))].remove(*owner, &record);
            noteTouched(owner);
        }
    }
}

// Dependents go first, depth first, while the record is still live. The object itself stays in
// m_owned; only its membership in lists and its status change, so pointers to it remain usable.
void ModelContext::remove(Record &record)
{
    if (!record.isLive() || record.m_context != this)
        return;
    const EntityDescription &entity = record.entity();
    for (const ToManyDescription &toMany : entity.toManys) {
        for (Record *child : toMany.children(record))
            remove(*child);
    }
    detachFromOwners(record);
    // Otherwise an owner adopted later would receive this deleted record as a child.
    std::erase_if(m_waitingLinks, [&](const std::pair<Record *, int> &link) { return link.first == &record; });

    auto &live = state(entity).live;
    const auto it = std::lower_bound(live.begin(), live.end(), record.m_pk,
                                     [](const Record *r, qint64 pk) { return r->m_pk < pk; });
    Q_ASSERT(it != live.end() && *it == &record);
    live.erase(it);

    // An insert that was never handed to a write simply cancels out and needs no row. A record
    // whose insert is being written already has status Saved, so it takes the other branch and is
    // deleted by a later save.
    if (record.m_status == Record::Status::Inserted) {
        record.m_status = Record::Status::Discarded;
        std::erase(m_pendingInserts, &record);
    } else {
        record.m_status = Record::Status::Deleted;
        m_pendingDeletes.push_back(&record);
    }
    m_pendingChanges.deleted.insert(&record);
    noteEntity(record);
    notify({RecordEvent::Kind::Deleted, &record, -1});
    scheduleFlush();
}

// Stores one value per field so that indexes match; an external field leaves an empty value there
// and puts its bytes in a separate list. Fields plain, external, plain give three values, the
// middle one empty, and one external entry, which rollback reads back with its own counter.
void ModelContext::takeSnapshot(Record &record)
{
    const EntityDescription &entity = record.entity();
    Snapshot snapshot;
    snapshot.values.reserve(entity.fields.size());
    for (const FieldDescription &field : entity.fields) {
        if (field.external) {
            snapshot.external.push_back(field.externalBytes(record));
            snapshot.values.emplace_back();
        } else {
            snapshot.values.push_back(field.get(record));
        }
    }
    for (const ToOneDescription &toOne : entity.toOnes)
        snapshot.targets.push_back(toOne.get(record));
    m_snapshots.emplace(&record, std::move(snapshot));
    record.m_hasSnapshot = true;
}

// Must run before the record is altered, since both the row copy and the snapshot read its current
// values.
void ModelContext::recordWillChange(Record &record)
{
    if (std::exchange(record.m_awaitingWrite, false)) {
        // Its row goes to the write being made as it is now, before the change.
        std::vector<SqliteStore::RowWrite> row;
        row.push_back(SqliteStore::rowWrite(record, SqliteStore::RowWrite::Kind::Insert));
        // The feed cannot be closed yet: it closes only after feedWorker has passed every insert,
        // and that clears the flag tested above. The `last` argument is false because feedWorker
        // still does the closing.
        m_inFlight->feed->put(std::move(row), false);
    }
    // A pending insert has no saved state to go back to: rollback discards it whole.
    if (record.m_status == Record::Status::Saved && !record.m_hasSnapshot)
        takeSnapshot(record);
}

// The counter is not lowered when bytes are spilled or replaced. With the default limit of 64 MiB,
// 60 MiB set earlier and 10 MiB more make 70, so the new bytes are spilled, and so are later ones
// until the counter is reset.
void ModelContext::boundUnsavedExternalBytes(Record &record, int field)
{
    ExternalBytes &bytes = record.entity().fields[size_t(field)].externalBytes(record);
    if (bytes.state() != ExternalBytes::State::InMemory)
        return;
    m_unsavedExternalBytes += bytes.memoryBytes().size();
    if (m_unsavedExternalBytes > m_unsavedExternalBytesInMemory)
        m_spill->spill(bytes); // on failure they stay in memory, as they would without the file
}

// Call this only when no pending change is left, because unsaved values may have their only copy
// in the spill.
void ModelContext::forgetSpilledBytes()
{
    m_spill->clear();
    m_unsavedExternalBytes = 0;
}

void ModelContext::recordDidChange(Record &record, int property)
{
    // Property numbers cover the fields first and then the to-one links, so a number past the
    // fields is a link and has no external bytes.
    if (size_t(property) < record.entity().fields.size() && record.entity().fields[size_t(property)].external)
        boundUnsavedExternalBytes(record, property);
    // One bit per property, so a record type can have at most 64: property 3 sets the value 8. The
    // mask tells the next save what to pass for an update.
    record.m_dirty |= quint64(1) << property;
    // Pending inserts stay out of the dirty list because their whole row is written anyway. The
    // flag keeps a record from being listed twice.
    if (record.m_status == Record::Status::Saved && !record.m_inDirtyList) {
        record.m_inDirtyList = true;
        m_dirtyRecords.push_back(&record);
    }
    m_pendingChanges.updated.insert(&record);
    noteEntity(record);
    // Owners show values derived from their dependents (free copies, current loans).
    for (const ToOneDescription &toOne : record.entity().toOnes)
        noteTouched(toOne.get(record));
    notify({RecordEvent::Kind::Changed, &record, property});
    scheduleFlush();
}

// The order matters: the old state is captured first, the old owner's list is corrected while the
// link still names it, and only then is the target replaced. A null target just clears the link.
void ModelContext::relinkToOne(Record &record, int toOneIndex, Record *target)
{
    const ToOneDescription &toOne = record.entity().toOnes[size_t(toOneIndex)];
    recordWillChange(record);
    if (Record *old = toOne.get(record)) {
        old->entity().toManys[size_t(old->entity().toManyIndex(toOne.inverse))].remove(*old, &record);
        noteTouched(old);
    }
    toOne.setRaw(record, target);
    if (target && target->isLive())
        target->entity().toManys[size_t(target->entity().toManyIndex(toOne.inverse))].append(*target, &record);
    else if (target)
        m_waitingLinks.emplace_back(&record, toOneIndex);
    recordDidChange(record, record.entity().toOneProperty(toOneIndex));
}

void ModelContext::noteTouched(Record *record)
{
    if (record && record->isLive()) {
        m_pendingChanges.updated.insert(record);
        noteEntity(*record);
    }
}

void ModelContext::noteEntity(const Record &record)
{
    m_pendingChanges.entities.insert(&record.entity());
}

// Tokens count up from 1 and are not reused, so removing an old token cannot hit a newer observer.
int ModelContext::addObserver(std::function<void(const RecordEvent &)> observer)
{
    const int token = m_nextObserverToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void ModelContext::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto &entry) { return entry.first == token; });
}

void ModelContext::notify(const RecordEvent &event)
{
    // The list is walked in place, so an observer must not add or remove observers during its
    // call.
    for (const auto &[token, observer] : m_observers)
        observer(event);
}

void ModelContext::scheduleFlush()
{
    // A running timer is left alone, so steady editing cannot postpone the save: with a delay of
    // 1000 ms, changes at 0 and 900 ms are both saved at about 1000 ms.
    if (m_autosaveDelay > 0 && !m_autosaveTimer.isActive())
        m_autosaveTimer.start(m_autosaveDelay);
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    // Queued, so the flush runs from the event loop after the current work, and the flag folds all
    // changes until then into one signal.
    QMetaObject::invokeMethod(this, &ModelContext::flushChanges, Qt::QueuedConnection);
}

void ModelContext::flushChanges()
{
    // The flag is cleared and the set swapped out before the signal, so records changed by a
    // receiver start a new set and schedule another flush.
    m_flushScheduled = false;
    if (m_pendingChanges.isEmpty())
        return;
    const ChangeSet changes = std::exchange(m_pendingChanges, ChangeSet());
    emit changed(changes);
}

void ModelContext::setAutosaveDelay(int milliseconds)
{
    m_autosaveDelay = milliseconds;
    if (milliseconds <= 0)
        m_autosaveTimer.stop();
    else if (hasChanges())
        m_autosaveTimer.start(milliseconds);
}

// Changes already taken by a running background write are not counted; only those made since are.
bool ModelContext::hasChanges() const
{
    return !m_pendingInserts.empty() || !m_pendingDeletes.empty() || !m_dirtyRecords.empty();
}

std::optional<QByteArray> ModelContext::loadExternal(const Record &record, int property) const
{
    // Ids start at 1, so a record without a positive id was never adopted and can have no row.
    if (!m_store || record.m_pk <= 0)
        return std::nullopt;
    return m_store->loadExternal(record.entity(), property, record.m_pk);
}

std::optional<QByteArray> ModelContext::readSpilled(const ExternalBytes &bytes) const
{
    return m_spill->read(bytes);
}

// Rows are ordered inserts, updates, deletes. Everything restoreWrite needs is moved into the
// result, leaving the context's lists empty for changes made while the write runs.
std::shared_ptr<ModelContext::PendingWrite> ModelContext::takePendingWrite(bool handOverInserts)
{
    using Kind = SqliteStore::RowWrite::Kind;
    auto write = std::make_shared<PendingWrite>();
    std::vector<SqliteStore::RowWrite> &rows = write->batch.rows;
    rows.reserve((handOverInserts ? 0 : m_pendingInserts.size()) + m_dirtyRecords.size() + m_pendingDeletes.size());
    if (handOverInserts)
        write->feed = std::make_unique<PendingWrite::Feed>();
    for (Record *record : m_pendingInserts) {
        if (handOverInserts)
            record->m_awaitingWrite = true;
        else
            rows.push_back(SqliteStore::rowWrite(*record, Kind::Insert));
        // From here on an edit counts as a change to a saved record and a removal as a delete, so
        // both reach the next save instead of being lost in this one.
        record->m_status = Record::Status::Saved; // not yet on disk
        record->m_dirty = 0;
    }
    for (Record *record : m_dirtyRecords) {
        // A record changed and then deleted needs no update row, but it is still remembered with
        // its property mask in case the write fails.
        if (record->m_status == Record::Status::Saved)
            rows.push_back(SqliteStore::rowWrite(*record, Kind::Update, record->m_dirty));
        write->changed.emplace_back(record, record->m_dirty);
        record->m_dirty = 0;
        record->m_inDirtyList = false;
        // The state being written becomes the new baseline, so the next edit has to take a fresh
        // snapshot.
        record->m_hasSnapshot = false;
    }
    for (Record *record : m_pendingDeletes) {
        if (record->m_onDisk)
            rows.push_back(SqliteStore::rowWrite(*record, Kind::Delete));
        record->m_hasSnapshot = false;
    }
    write->inserts = std::exchange(m_pendingInserts, {});
    write->deletes = std::exchange(m_pendingDeletes, {});
    m_dirtyRecords.clear();
    write->snapshots = std::exchange(m_snapshots, {});
    write->batch.injectedFailure = m_saveFailure;
    return write;
}

// Normally stops at two waiting portions: of 10,000 inserts, 8192 are copied if the worker has
// taken none, and the other 1808 follow on a later call. With `all` set it goes on until the feed
// closes or the worker stops. Without any inserts one empty, final portion is still put, which
// releases a waiting worker.
void ModelContext::feedWorker(PendingWrite &write, bool all)
{
    PendingWrite::Feed &feed = *write.feed;
    constexpr size_t portion = PendingWrite::Feed::portion;
    while (feed.wants(all ? std::numeric_limits<size_t>::max() : 2 * portion)) {
        std::vector<SqliteStore::RowWrite> rows;
        rows.reserve(portion);
        while (rows.size() < portion && feed.next < write.inserts.size()) {
            Record &record = *write.inserts[feed.next++];
            if (!std::exchange(record.m_awaitingWrite, false))
                continue; // copied when it was about to change
            rows.push_back(SqliteStore::rowWrite(record, SqliteStore::RowWrite::Kind::Insert));
        }
        feed.put(std::move(rows), feed.next == write.inserts.size());
    }
}

void ModelContext::settleWrite(PendingWrite &write)
{
    // Bytes kept outside the row now read from the store, unless they were set again meanwhile.
    const auto settleExternals = [](Record &record) {
        const EntityDescription &entity = record.entity();
        for (size_t i = 0; i < entity.fields.size(); ++i) {
            const FieldDescription &field = entity.fields[i];
            // A field's index is also its property number, so a set bit means the value was
            // replaced after this write took its copy and still has to be saved.
            if (field.external && !(record.m_dirty & (quint64(1) << i)) && field.externalBytes(record).isUnsaved())
                field.externalBytes(record).markStored();
        }
    };
    for (Record *record : write.inserts) {
        record->m_onDisk = true;
        settleExternals(*record);
    }
    for (const auto &[record, properties] : write.changed)
        settleExternals(*record);
    for (Record *record : write.deletes)
        record->m_onDisk = false;
    // Changes made during the write may still have bytes in the spill, so it is emptied only when
    // nothing is pending.
    if (!hasChanges())
        forgetSpilledBytes();
}

// Merges the failed write with whatever happened while it ran, so the context ends up as if the
// save had not been tried.
void ModelContext::restoreWrite(PendingWrite &write)
{
    std::vector<Record *> inserts;
    for (Record *record : write.inserts) {
        if (record->m_status == Record::Status::Saved) {
            record->m_status = Record::Status::Inserted;
            inserts.push_back(record);
        } else {
            // Deleted while it was being written: it never reached the store.
            record->m_status = Record::Status::Discarded;
            std::erase(m_pendingDeletes, record);
        }
        // A pending insert has no saved state of its own to go back to.
        if (record->m_inDirtyList) {
            std::erase(m_dirtyRecords, record);
            record->m_inDirtyList = false;
        }
        m_snapshots.erase(record);
        record->m_hasSnapshot = false;
    }
    // Older inserts go in front, which keeps the list in the order of adoption.
    m_pendingInserts.insert(m_pendingInserts.begin(), inserts.begin(), inserts.end());
    for (const auto &[record, properties] : write.changed) {
        // Both sets of properties must be written next time: bit 0 from the failed write and bit 2
        // set since then give 1 | 4 = 5.
        record->m_dirty |= properties;
        if (!record->m_inDirtyList) {
            record->m_inDirtyList = true;
            m_dirtyRecords.push_back(record);
        }
    }
    // The older copies are the saved state.
    for (auto &[record, snapshot] : write.snapshots) {
        // Replaces any snapshot taken during the write, because that one holds values that never
        // reached the store.
        m_snapshots.insert_or_assign(record, std::move(snapshot));
        record->m_hasSnapshot = true;
    }
    m_pendingDeletes.insert(m_pendingDeletes.begin(), write.deletes.begin(), write.deletes.end());
}

bool ModelContext::save()
{
    m_autosaveTimer.stop();
    // Only one write may be in flight. A save() reached from the event loop inside
    // writeInBackground therefore completes that write first, then handles what is still pending.
    finishBackgroundWrite();
    if (!hasChanges()) {
        m_lastError = StoreError();
        emit saved();
        return true;
    }
    if (!m_store) {
        m_lastError = StoreError(StoreError::Kind::Database, QStringLiteral("The library is closed."));
        return false;
    }
    // A separate connection cannot share a private in-memory database, and the waiting loop needs
    // an application object to process events; small saves are written directly.
    const bool inBackground =
        !m_store->isInMemory() && QCoreApplication::instance() &&
        qsizetype(m_pendingInserts.size() + m_dirtyRecords.size() + m_pendingDeletes.size()) >= m_backgroundSaveRecords;
    const std::shared_ptr<PendingWrite> write = takePendingWrite(inBackground);
    if (inBackground)
        return writeInBackground(write);
    write->batch.spilledBytes = [this](const ExternalBytes &bytes) { return m_spill->read(bytes); };
    write->succeeded = m_store->write(write->batch, &write->error);
    endWrite(*write);
    m_lastError = write->succeeded ? StoreError() : write->error;
    return write->succeeded;
}

bool ModelContext::writeInBackground(const std::shared_ptr<PendingWrite> &write)
{
    m_inFlight = write;
    PendingWrite *pending = write.get();
    // Here the batch holds only updates and deletes, so inserts are added: 5000 inserts, 30
    // updates and 2 deletes give 5032.
    const qsizetype total = qsizetype(pending->batch.rows.size() + pending->inserts.size());
    pending->batch.spilledBytes = m_spill->reader();
    // Called on the worker, where take() may block; copying from records is posted back to the
    // context's thread.
    pending->batch.moreRows = [this, &feed = *pending->feed] {
        bool more = false;
        std::vector<SqliteStore::RowWrite> rows = feed.take(more);
        // Whichever event loop this thread's owner is in copies the next portions.
        if (more)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The queued call may arrive after the write has been settled, when nothing is
                    // in flight.
                    if (m_inFlight && m_inFlight->feed)
                        feedWorker(*m_inFlight, false);
                },
                Qt::QueuedConnection);
        return rows;
    };
    // Reported about every hundredth of the way, each report waking this thread.
    const qsizetype step = std::max<qsizetype>(1, total / 100);
    pending->batch.progress = [this, total, step](qsizetype done) {
        if (done % step == 0 && done < total)
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit saveProgress(done, total); }, Qt::QueuedConnection);
    };
    emit saveProgress(0, total);
    pending->worker = std::thread([this, pending, store = m_store] {
        pending->succeeded = store->writeOnOwnConnection(pending->batch, &pending->error);
        pending->feed->stop();
        // Set before the empty call is posted: that call only wakes the loop below, which would
        // otherwise see false and might sleep with no further event coming.
        pending->ended = true;
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    if (m_whileSavingForTesting)
        std::exchange(m_whileSavingForTesting, {})();
    feedWorker(*pending, false);
    // Painting and timers go on meanwhile; user input waits, so no click starts other work on the records.
    while (!pending->finished) {
        if (pending->ended)
            finishBackgroundWrite();
        else
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    m_lastError = pending->succeeded ? StoreError() : pending->error;
    emit saveProgress(total, total);
    return pending->succeeded;
}

void ModelContext::finishBackgroundWrite()
{
    // Clearing m_inFlight first makes a nested call, such as from a receiver of saved(), return at
    // once, while the local pointer keeps the write alive.
    const std::shared_ptr<PendingWrite> write = std::exchange(m_inFlight, {});
    if (!write)
        return;
    feedWorker(*write, true); // the worker may be waiting for them
    // All inserts must be fed before this, since the worker would wait for rows that only this
    // thread can copy.
    write->worker.join();
    write->finished = true;
    endWrite(*write);
}

// Runs once per write, direct or background. After a failure the retry waits five delays, so 5000
// ms with the default of 1000.
void ModelContext::endWrite(PendingWrite &write)
{
    if (write.feed) {
        // A failed write may have ended before copying them all.
        for (Record *record : write.inserts)
            record->m_awaitingWrite = false;
    }
    if (write.succeeded) {
        settleWrite(write);
        emit saved();
        return;
    }
    restoreWrite(write);
    // The changes stay pending; the automatic saving tries again, also when nothing else changes.
    if (m_autosaveDelay > 0)
        m_autosaveTimer.start(m_autosaveDelay * autosaveRetryFactor);
}

// Undoes list membership first, then field values and links, and rebuilds the owners' lists last,
// because they derive from both.
void ModelContext::rollback()
{
    m_autosaveTimer.stop();
    if (!hasChanges())
        return;
    for (Record *record : m_pendingInserts) {
        auto &live = state(record->entity()).live;
        std::erase(live, record);
        record->m_status = Record::Status::Discarded;
        m_pendingChanges.deleted.insert(record);
    }
    for (Record *record : m_pendingDeletes) {
        if (!record->m_onDisk)
            continue;
        auto &live = state(record->entity()).live;
        // Goes back to its place by id: 7 returned to 2, 5, 9 lands before 9.
        const auto it = std::lower_bound(live.begin(), live.end(), record->m_pk,
                                         [](const Record *r, qint64 pk) { return r->m_pk < pk; });
        live.insert(it, record);
        record->m_status = Record::Status::Saved;
        m_pendingChanges.inserted.insert(record);
    }
    for (auto &[record, snapshot] : m_snapshots) {
        const EntityDescription &entity = record->entity();
        size_t external = 0;
        for (size_t i = 0; i < entity.fields.size(); ++i) {
            const FieldDescription &field = entity.fields[i];
            if (field.external)
                field.externalBytes(*record) = snapshot.external[external++];
            else
                field.set(*record, snapshot.values[i]);
        }
        // Only the record's own side is restored here; the owners' lists stay stale until
        // rebuildRelationshipLists().
        for (size_t i = 0; i < entity.toOnes.size(); ++i)
            entity.toOnes[i].setRaw(*record, snapshot.targets[i]);
        record->m_hasSnapshot = false;
    }
    for (Record *record : m_dirtyRecords) {
        record->m_dirty = 0;
        record->m_inDirtyList = false;
    }
    m_pendingInserts.clear();
    m_pendingDeletes.clear();
    m_dirtyRecords.clear();
    m_snapshots.clear();
    forgetSpilledBytes();
    rebuildRelationshipLists();

    m_pendingChanges.reset = true;
    notify({RecordEvent::Kind::Reset, nullptr, -1});
    scheduleFlush();
    // scheduleFlush() has just started the autosave timer, but nothing is left to save; the queued
    // change signal still goes out.
    m_autosaveTimer.stop();
}

// All lists are cleared before any is filled, since dependents of one entity add themselves to
// owners of another. It relies on the live lists, statuses and to-one targets being correct
// already, and works out the waiting links anew from them.
void ModelContext::rebuildRelationshipLists()
{
    for (size_t e = 0; e < m_schema.entities.size(); ++e) {
        for (const ToManyDescription &toMany : m_schema.entities[e]->toManys) {
            for (Record *owner : m_entities[e].live)
                toMany.clear(*owner);
        }
    }
    m_waitingLinks.clear();
    for (size_t e = 0; e < m_schema.entities.size(); ++e) {
        if (m_schema.entities[e]->toOnes.empty())
            continue;
        for (Record *record : m_entities[e].live) {
            const auto &toOnes = record->entity().toOnes;
            for (size_t i = 0; i < toOnes.size(); ++i) {
                Record *owner = toOnes[i].get(*record);
                if (owner && owner->isLive())
                    owner->entity().toManys[size_t(owner->entity().toManyIndex(toOnes[i].inverse))].append(*owner,
                                                                                                           record);
                else if (owner)
                    m_waitingLinks.emplace_back(record, int(i));
            }
        }
    }
}

} // namespace tomekeeper
