/*
 * Asks the system about the open descriptor instead of the path, so the stamp describes the very
 * file being read, even after a rename or removal.
 */
#include "services/backup/filestamp.h"

#include <QFile>

#include <sys/stat.h>

namespace tomekeeper {

std::optional<FileStamp> FileStamp::of(const QFile &file)
{
    struct stat info {};
    if (file.handle() < 0 || fstat(file.handle(), &info) != 0)
        return std::nullopt;
    const auto nanoseconds = [](const timespec &moment) {
        return qint64(moment.tv_sec) * 1'000'000'000 + moment.tv_nsec;
    };
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim)};
}

} // namespace tomekeeper
