#pragma once

#include "store/changeset.h"
#include "store/fetchdescriptor.h"
#include "store/record.h"
#include "store/storeerror.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace tomekeeper {

class ExternalSpill;
class SqliteStore;

// Per-context state of a higher layer (a cache), created on first use and destroyed with the context.
class ContextAttachment {
public:
    virtual ~ContextAttachment() = default;
};

// A change reported synchronously, before the per-turn signal: for caches (such as a title index) that
// must be right for the very next call.
struct RecordEvent {
    enum class Kind { Inserted, Deleted, Changed, Reset };
    Kind kind;
    Record *record = nullptr;
    int property = -1;
};

// Holds every record in memory (one object per stored row), tracks inserts, changes and deletes, and
// writes them to the store in one transaction on save(). Lives on the main thread.
class ModelContext : public QObject {
    Q_OBJECT

public:
    ModelContext(const Schema &schema, SqliteStore *store, QObject *parent = nullptr);
    ~ModelContext() override;

    const Schema &schema() const { return m_schema; }

    // Takes ownership and makes the record live; its to-one relationships join their owners' lists.
    template <class T> T *insert(std::unique_ptr<T> record)
    {
        T *raw = record.get();
        adopt(std::unique_ptr<Record>(std::move(record)));
        return raw;
    }
    // Deletes the record and, through cascading relationships, its dependents. The object stays valid
    // (isDeleted() is then true) for as long as the context lives.
    void remove(Record &record);

    template <class T> std::vector<T *> fetch(const FetchDescriptor<T> &descriptor = {}) const
    {
        auto result = tryFetch(descriptor);
        return result ? std::move(*result) : std::vector<T *>();
    }
    template <class T> std::optional<std::vector<T *>> tryFetch(const FetchDescriptor<T> &descriptor = {}) const;
    template <class T> qsizetype count() const { return qsizetype(liveRecords(T::entityDescription()).size()); }

    bool hasChanges() const;
    // One transaction of every pending insert, change and delete. On failure nothing is written, the
    // changes stay pending and lastError() says why. A large save of a library on disk is written by a
    // worker thread while this thread goes on painting (user input waits), so the window never freezes; the
    // call returns once the write has ended, as a small save does. The worker is handed copies of the rows
    // a portion at a time; a record about to change meanwhile is copied first, so the write holds every
    // record as it was when the save began.
    bool save();
    // Records at which a save of a library on disk goes to the worker thread.
    static constexpr qsizetype defaultBackgroundSaveRecords = 2'000;
    // Back to the last saved state.
    void rollback();
    const StoreError &lastError() const { return m_lastError; }

    // Saves about this long after the first unsaved change; 0 turns automatic saving off.
    void setAutosaveDelay(int milliseconds);
    int autosaveDelay() const { return m_autosaveDelay; }
    // A failed save is tried again automatically this many delays later.
    static constexpr int autosaveRetryFactor = 5;

    int addObserver(std::function<void(const RecordEvent &)> observer);
    void removeObserver(int token);

    std::optional<QByteArray> loadExternal(const Record &record, int property) const;
    std::optional<QByteArray> readSpilled(const ExternalBytes &bytes) const;

    // Unsaved bytes kept outside the row stay in memory up to this many; later ones wait in a temporary
    // file until the save.
    static constexpr qint64 defaultUnsavedExternalBytesInMemory = qint64(64) << 20;

    template <class T> T &attachment()
    {
        auto &slot = m_attachments[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<T>(*this);
        return static_cast<T &>(*slot);
    }

    // False while fetches are made to fail; caches that stand in for a fetch honour it.
    bool fetchesSucceed() const { return !m_failFetches; }

    // Test hooks: make fetches or the next saves fail.
    void setFetchFailureForTesting(bool fail) { m_failFetches = fail; }
    void setSaveFailureForTesting(std::optional<QString> message) { m_saveFailure = std::move(message); }
    void setUnsavedExternalBytesInMemoryForTesting(qint64 bytes) { m_unsavedExternalBytesInMemory = bytes; }
    void setBackgroundSaveRecordsForTesting(qsizetype records) { m_backgroundSaveRecords = records; }
    // Runs once on this thread while a background save waits for its worker (to change records meanwhile).
    void setWhileSavingForTesting(std::function<void()> work) { m_whileSavingForTesting = std::move(work); }

signals:
    // Once per event-loop turn in which records changed.
    void changed(const tomekeeper::ChangeSet &changes);
    // An automatic save failed; its changes stay pending and it is tried again.
    void saveFailed(const tomekeeper::StoreError &error);
    // A save succeeded.
    void saved();
    // A background save began (total: rows to write) and went on; done reaches total as it ends.
    void saveProgress(qsizetype done, qsizetype total);

private:
    friend class Record;
    friend class ModelContainer;

    struct EntityState {
        std::vector<Record *> live; // ordered by persistent id, which is insertion order
        qint64 nextID = 1;
    };
    struct Snapshot {
        std::vector<QVariant> values;
        std::vector<ExternalBytes> external;
        std::vector<Record *> targets;
    };

    const std::vector<Record *> &liveRecords(const EntityDescription &entity) const;
    EntityState &state(const EntityDescription &entity);
    int entityIndex(const EntityDescription &entity) const;

    bool loadFromStore(StoreError *error);
    struct PendingWrite;
    // Copies the pending rows for the write; with `handOverInserts`, inserted rows are left in their records
    // and copied for the worker a portion at a time (feedWorker).
    std::shared_ptr<PendingWrite> takePendingWrite(bool handOverInserts);
    // Copies inserts of the background write until the worker has a few portions waiting, or all of them.
    void feedWorker(PendingWrite &write, bool all);
    bool writeInBackground(const std::shared_ptr<PendingWrite> &write);
    // Settles or restores the background write once its worker has ended; whoever sees that first.
    void finishBackgroundWrite();
    void settleWrite(PendingWrite &write);
    void restoreWrite(PendingWrite &write);
    // Settles a write that worked, or puts its changes back as pending for a later try.
    void endWrite(PendingWrite &write);
    void adopt(std::unique_ptr<Record> record);
    void attachToOwners(Record &record);
    void attachWaitingDependents(Record &owner);
    void detachFromOwners(Record &record);
    void takeSnapshot(Record &record);
    void recordWillChange(Record &record);
    void recordDidChange(Record &record, int property);
    void boundUnsavedExternalBytes(Record &record, int field);
    void forgetSpilledBytes();
    void relinkToOne(Record &record, int toOneIndex, Record *target);
    void noteTouched(Record *record);
    void noteEntity(const Record &record);
    void notify(const RecordEvent &event);
    void scheduleFlush();
    void flushChanges();
    void rebuildRelationshipLists();

    Schema m_schema;
    SqliteStore *m_store;
    std::vector<EntityState> m_entities;
    std::vector<std::unique_ptr<Record>> m_owned;
    std::vector<Record *> m_pendingInserts;
    std::vector<Record *> m_pendingDeletes;
    std::vector<Record *> m_dirtyRecords;
    // Live dependents whose owner was not yet in the context when they were linked to it.
    std::vector<std::pair<Record *, int>> m_waitingLinks;
    std::unordered_map<Record *, Snapshot> m_snapshots;
    std::vector<std::pair<int, std::function<void(const RecordEvent &)>>> m_observers;
    int m_nextObserverToken = 1;

    ChangeSet m_pendingChanges;
    bool m_flushScheduled = false;
    QTimer m_autosaveTimer;
    int m_autosaveDelay = 1000;
    StoreError m_lastError;
    bool m_failFetches = false;
    std::optional<QString> m_saveFailure;
    std::unordered_map<std::type_index, std::unique_ptr<ContextAttachment>> m_attachments;
    std::unique_ptr<ExternalSpill> m_spill;
    qint64 m_unsavedExternalBytes = 0; // set since the last save or rollback, an upper bound
    qint64 m_unsavedExternalBytesInMemory = defaultUnsavedExternalBytesInMemory;
    qsizetype m_backgroundSaveRecords = defaultBackgroundSaveRecords;
    std::function<void()> m_whileSavingForTesting;
    std::shared_ptr<PendingWrite> m_inFlight;
};

template <class T> std::optional<std::vector<T *>> ModelContext::tryFetch(const FetchDescriptor<T> &descriptor) const
{
    if (m_failFetches)
        return std::nullopt;
    const auto &live = liveRecords(T::entityDescription());
    std::vector<T *> result;
    result.reserve(live.size());
    for (Record *record : live) {
        T *typed = static_cast<T *>(record);
        if (!descriptor.predicate || descriptor.predicate(*typed))
            result.push_back(typed);
    }
    if (descriptor.lessThan)
        std::stable_sort(result.begin(), result.end(),
                         [&](const T *a, const T *b) { return descriptor.lessThan(*a, *b); });
    if (descriptor.limit && qsizetype(result.size()) > *descriptor.limit)
        result.resize(size_t(std::max<qsizetype>(0, *descriptor.limit)));
    return result;
}

} // namespace tomekeeper
