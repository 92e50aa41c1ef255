#pragma once

#include "store/entitydescription.h"
#include "store/externalbytes.h"

#include <QByteArray>

#include <optional>

namespace tomekeeper {

class ModelContext;

// Chooses a record type's constructor for a row read from the store: every stored field is filled in next,
// so none is worth computing (no fresh identifier drawn, no clock read).
struct FromStore {
    explicit FromStore() = default;
};

// Base of every stored record type. A record belongs to at most one context; records are compared by
// identity (one object per stored row). Setters of stored fields go through setStored so the context
// can track the change, keep a copy for rollback and tell observers.
class Record {
public:
    Record() = default;
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    virtual ~Record();

    virtual const EntityDescription &entity() const = 0;

    ModelContext *modelContext() const { return m_context; }
    // The store's own identifier of the record: 0 until it is inserted, then unique within its type.
    qint64 persistentID() const { return m_pk; }
    // In a context and not deleted.
    bool isLive() const { return m_status == Status::Inserted || m_status == Status::Saved; }
    bool isDeleted() const { return m_status == Status::Deleted || m_status == Status::Discarded; }

protected:
    template <class V> void setStored(int property, V &member, V value)
    {
        if (member == value)
            return;
        willChange();
        member = std::move(value);
        didChange(property);
    }

    void setToOne(int toOneIndex, Record *target);
    std::optional<QByteArray> readExternal(const ExternalBytes &bytes, int property) const;
    bool hasExternal(const ExternalBytes &bytes) const { return bytes.isPresent(); }
    void writeExternal(ExternalBytes &bytes, int property, std::optional<QByteArray> value);

private:
    friend class ModelContext;
    friend class SqliteStore;
    enum class Status : quint8 { Detached, Inserted, Saved, Deleted, Discarded };

    void willChange();
    void didChange(int property);

    ModelContext *m_context = nullptr;
    qint64 m_pk = 0;
    quint64 m_dirty = 0;
    Status m_status = Status::Detached;
    bool m_onDisk = false;
    bool m_inDirtyList = false;
    bool m_hasSnapshot = false;
    // An insert of the save being written whose row is not yet copied for the writing thread.
    bool m_awaitingWrite = false;
};

} // namespace tomekeeper
