#pragma once

#include <QtGlobal>

#include <optional>

class QFile;

namespace tomekeeper {

// What tells an open file's contents apart from what they were: its identity, size and modification time,
// which moves on every write. The change time is left out: renaming, linking or removing the file moves
// it too, and an open file's bytes stay what they were through those.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;

    // Absent when the file is not open or cannot be asked.
    static std::optional<FileStamp> of(const QFile &file);
    bool operator==(const FileStamp &) const = default;
};

} // namespace tomekeeper
