/*
 * Prepares the process once, then hands each fuzz run its own copy of the input and its own
 * library in memory, so no records carry over between inputs.
 */
#include "fuzzsupport.h"

#include "models/libraryschema.h"
#include "store/modelcontainer.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace tomekeeper {

void FuzzSupport::initialize(int *argc, char ***argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // Kept for the whole run: libFuzzer never returns from its loop.
    static QCoreApplication *application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
}

QByteArray FuzzSupport::bytes(const uint8_t *data, size_t size)
{
    // This constructor copies, so the result does not depend on libFuzzer's buffer.
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

std::unique_ptr<ModelContainer> FuzzSupport::emptyLibrary()
{
    auto container = ModelContainer::openInMemory(LibrarySchema::schema());
    container->mainContext().setAutosaveDelay(0);
    return container;
}

} // namespace tomekeeper
