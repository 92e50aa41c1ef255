#pragma once

#include "store/modelcontainer.h"
#include "store/storeerror.h"

#include <QString>

#include <memory>

namespace tomekeeper {

// Where this edition keeps its library.
class AppEdition {
public:
    static QString storeFolderName() { return QStringLiteral("Quillory Hollin Edition"); }
    static QString storeFileName() { return QStringLiteral("Library.store"); }
    static QString storeFolder();

    // Creates the folder when missing and opens (or creates) the store in it.
    static std::unique_ptr<ModelContainer> makeContainer(StoreError *error);
};

} // namespace tomekeeper
