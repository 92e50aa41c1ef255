// ZIP archives: listing, reading every entry, and unpacking into a folder, which must never write
// anything outside that folder nor leave a link behind.

#include "fuzzsupport.h"
#include "platform/files/ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace tomekeeper;

namespace {

// Made once in the initializer, shared by every input and never deleted. Each run removes the
// inner folder again, so the next one starts without old files.
QTemporaryDir *outer = nullptr;

void failContainment(const QString &path)
{
    std::fprintf(stderr, "unpacking left %s behind\n", qPrintable(path));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    outer = new QTemporaryDir;
    return outer->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZipArchive::Limits limits;
    // At most 1048576 for one entry and 4194304 for all together, so a tiny input that claims a
    // huge size cannot stall the run.
    limits.maxEntrySize = qint64(1) << 20;
    limits.maxTotalSize = qint64(4) << 20;
    limits.maxEntries = 1000;
    const auto archive = ZipArchive::openData(FuzzSupport::bytes(data, size), nullptr, limits);
    if (!archive)
        return 0;
    for (const QString &name : archive->entryNames()) {
        QByteArray bytes;
        archive->read(name, bytes);
    }

    const QString inner = outer->filePath(QStringLiteral("inner"));
    QDir().mkdir(inner);
    archive->extractAll(inner);
    // The walk starts one level above the target, so an entry named ../x would show up here.
    // QDir::System is needed to list links whose target does not exist.
    QDirIterator everything(outer->path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
    while (everything.hasNext()) {
        const QString path = everything.next();
        const QFileInfo info(path);
        // The slash is part of the prefix because a sibling such as inner2 would otherwise pass.
        if (info.isSymLink() || !(path == inner || path.startsWith(inner + QLatin1Char('/'))))
            failContainment(path);
    }
    QDir(inner).removeRecursively();
    return 0;
}
