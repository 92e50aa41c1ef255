#pragma once

#include <QByteArray>

#include <optional>

namespace tomekeeper {

// Bytes kept outside the record's row (covers). The store reads them only when asked, so opening a
// large library does not pull every cover into memory; after a save the bytes leave memory again.
class ExternalBytes {
public:
    enum class State : quint8 { Absent, Stored, InMemory };

    ExternalBytes() = default;
    explicit ExternalBytes(std::optional<QByteArray> bytes) { assign(std::move(bytes)); }

    State state() const { return m_state; }
    bool isPresent() const { return m_state != State::Absent; }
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

private:
    State m_state = State::Absent;
    QByteArray m_bytes;
};

} // namespace tomekeeper
