#pragma once

#include <QByteArray>

#include <optional>

namespace tomekeeper {

// Bytes kept outside the record's row (covers). The store reads them only when asked, so opening a
// large library does not pull every cover into memory; after a save the bytes leave memory again.
// Unsaved bytes beyond what the context keeps in memory wait in its spill file (Spilled) until the save.
class ExternalBytes {
public:
    enum class State : quint8 { Absent, Stored, InMemory, Spilled };

    ExternalBytes() = default;
    explicit ExternalBytes(std::optional<QByteArray> bytes) { assign(std::move(bytes)); }

    State state() const { return m_state; }
    bool isPresent() const { return m_state != State::Absent; }
    // Set and not yet written to the store.
    bool isUnsaved() const { return m_state == State::InMemory || m_state == State::Spilled; }
    const QByteArray &memoryBytes() const { return m_bytes; }

    void assign(std::optional<QByteArray> bytes)
    {
        m_state = bytes ? State::InMemory : State::Absent;
        m_bytes = bytes ? std::move(*bytes) : QByteArray();
    }
    void markStored()
    {
        m_state = State::Stored;
        m_bytes.clear();
    }

    struct SpillPlace {
        quint64 generation = 0; // of the spill file, which starts again after each save and rollback
        qint64 offset = 0;
        qint64 size = 0;
    };
    const SpillPlace &spillPlace() const { return m_spillPlace; }
    void markSpilled(const SpillPlace &place)
    {
        m_state = State::Spilled;
        m_bytes.clear();
        m_spillPlace = place;
    }

private:
    State m_state = State::Absent;
    QByteArray m_bytes;
    SpillPlace m_spillPlace;
};

} // namespace tomekeeper
