#pragma once

#include "store/externalbytes.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace tomekeeper {

// A temporary file holding unsaved bytes kept outside the row, so that a change of thousands of covers
// waiting for its one save (a restore) need not fit in memory. It only grows until it is cleared, after the
// save that wrote its bytes or the rollback that dropped them; bytes spilled before then no longer read.
class ExternalSpill {
public:
    ExternalSpill();
    ~ExternalSpill();

    // Moves the bytes from memory to the file; false, leaving them in memory, when the file cannot take them.
    bool spill(ExternalBytes &bytes);
    std::optional<QByteArray> read(const ExternalBytes &bytes) const;
    // Reads as read() does, through a file handle of its own, so another thread may read while this one
    // spills more. Valid until the next clear().
    std::function<std::optional<QByteArray>(const ExternalBytes &)> reader() const;
    void clear();

private:
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    quint64 m_generation = 1;
};

} // namespace tomekeeper
