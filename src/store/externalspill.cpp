/*
 * Appends unsaved bytes to one temporary file and gives each ExternalBytes the place to find them
 * again. A place carries the generation it was written in, and clear() moves on to the next
 * generation, so older places are turned down instead of reading whatever has since been written
 * there.
 */
#include "store/externalspill.h"

#include <QTemporaryFile>

namespace tomekeeper {

ExternalSpill::ExternalSpill() = default;

ExternalSpill::~ExternalSpill() = default;

bool ExternalSpill::spill(ExternalBytes &bytes)
{
    if (bytes.state() != ExternalBytes::State::InMemory)
        return false;
    if (!m_file) {
        auto file = std::make_unique<QTemporaryFile>();
        if (!file->open())
            return false;
        // Kept only once open, so after a failed open the next spill tries again.
        m_file = std::move(file);
    }
    const QByteArray &data = bytes.memoryBytes();
    if (!m_file->seek(m_size) || m_file->write(data) != data.size()) {
        // What a failed write left behind is overwritten by the next one.
        return false;
    }
    const ExternalBytes::SpillPlace place{m_generation, m_size, data.size()};
    // With 100 bytes and then 50 spilled, the places start at 0 and 100 and m_size ends at 150.
    m_size += data.size();
    bytes.markSpilled(place);
    return true;
}

std::optional<QByteArray> ExternalSpill::read(const ExternalBytes &bytes) const
{
    const ExternalBytes::SpillPlace &place = bytes.spillPlace();
    if (bytes.state() != ExternalBytes::State::Spilled || place.generation != m_generation || !m_file ||
        !m_file->seek(place.offset))
        return std::nullopt;
    QByteArray data(place.size, Qt::Uninitialized);
    if (m_file->read(data.data(), place.size) != place.size)
        return std::nullopt;
    return data;
}

std::function<std::optional<QByteArray>(const ExternalBytes &)> ExternalSpill::reader() const
{
    // The reader opens the file by name, so buffered writes must reach it first.
    if (!m_file || !m_file->flush())
        return [](const ExternalBytes &) { return std::optional<QByteArray>(); };
    return [name = m_file->fileName(), generation = m_generation,
            file = std::shared_ptr<QFile>()](const ExternalBytes &bytes) mutable -> std::optional<QByteArray> {
        const ExternalBytes::SpillPlace &place = bytes.spillPlace();
        if (bytes.state() != ExternalBytes::State::Spilled || place.generation != generation)
            return std::nullopt;
        // Opened on the first read, on the thread that reads; later reads reuse the handle.
        if (!file) {
            file = std::make_shared<QFile>(name);
            if (!file->open(QIODevice::ReadOnly))
                return std::nullopt;
        }
        QByteArray data(place.size, Qt::Uninitialized);
        if (!file->seek(place.offset) || file->read(data.data(), place.size) != place.size)
            return std::nullopt;
        return data;
    };
}

void ExternalSpill::clear()
{
    ++m_generation;
    if (m_file && m_size > 0)
        m_file->resize(0);
    m_size = 0;
}

} // namespace tomekeeper
