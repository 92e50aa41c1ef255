#pragma once

#include "store/entitydescription.h"
#include "store/modelcontext.h"
#include "store/storeerror.h"

#include <QString>

#include <memory>

namespace tomekeeper {

class SqliteStore;

// Owns the store file and its one main context. Pending changes are saved when the application quits
// and when the container goes away.
class ModelContainer {
public:
    // Opens the store at filePath, creating it when the file is absent. The folder must exist.
    static std::unique_ptr<ModelContainer> open(const QString &filePath, const Schema &schema, StoreError *error);
    static std::unique_ptr<ModelContainer> openInMemory(const Schema &schema, StoreError *error = nullptr);
    ~ModelContainer();

    ModelContext &mainContext() { return *m_context; }
    const QString &filePath() const { return m_filePath; }

private:
    ModelContainer(QString filePath, std::unique_ptr<SqliteStore> store, const Schema &schema);

    QString m_filePath;
    std::unique_ptr<SqliteStore> m_store;
    std::unique_ptr<ModelContext> m_context;
};

} // namespace tomekeeper
