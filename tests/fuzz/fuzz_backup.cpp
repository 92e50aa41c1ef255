// A backup document: restored into a library, saved, and written out again as a backup.

#include "fuzzsupport.h"
#include "services/backup/backupservice.h"
#include "store/modelcontainer.h"

#include <QBuffer>

#include <cstdlib>

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray json = FuzzSupport::bytes(data, size);
    QBuffer document(&json);
    document.open(QIODevice::ReadOnly);
    const auto library = FuzzSupport::emptyLibrary();
    ModelContext &context = library->mainContext();
    if (!BackupService::restore(document, context))
        return 0;
    if (!context.save())
        std::abort(); // a backup that restores is a library that can be stored
    BackupService::snapshot(context);
    return 0;
}
