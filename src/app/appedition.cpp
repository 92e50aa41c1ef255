/*
 * Places the library by joining the platform's application support directory with the edition's
 * fixed folder and file names, and opens it against the library schema.
 */
#include "app/appedition.h"

#include "models/libraryschema.h"
#include "platform/desktop/applicationbundle.h"

#include <QDir>

namespace tomekeeper {

QString AppEdition::storeFolder()
{
    return QDir(ApplicationBundle::applicationSupportDirectory()).filePath(storeFolderName());
}

std::unique_ptr<ModelContainer> AppEdition::makeContainer(StoreError *error)
{
    const QString folder = storeFolder();
    // mkpath() also succeeds for an existing folder; error is written unchecked, so it must not be
    // null.
    if (!QDir().mkpath(folder)) {
        *error = StoreError(StoreError::Kind::CannotCreateFolder, QDir::toNativeSeparators(folder));
        return nullptr;
    }
    return ModelContainer::open(QDir(folder).filePath(storeFileName()), LibrarySchema::schema(), error);
}

} // namespace tomekeeper
