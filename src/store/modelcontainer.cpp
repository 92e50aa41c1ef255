/*
 * Opens a store together with the context that works on it, and saves pending changes when the
 * application quits or the container is destroyed. Opening loads the records before it finishes
 * opening the store, and gives null if either step fails.
 */
#include "store/modelcontainer.h"

#include "store/sqlitestore.h"

#include <QCoreApplication>

namespace tomekeeper {

// The context takes the store's raw pointer, so m_store must be declared before m_context to be
// initialised first.
ModelContainer::ModelContainer(QString filePath, std::unique_ptr<SqliteStore> store, const Schema &schema)
    : m_filePath(std::move(filePath))
    , m_store(std::move(store))
    , m_context(std::make_unique<ModelContext>(schema, m_store.get()))
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // With the context as receiver, the connection ends when the context is destroyed, and the
        // captured pointer is not used afterwards.
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_context.get(), [context = m_context.get()] {
            if (context->hasChanges())
                context->save();
        });
    }
}

ModelContainer::~ModelContainer()
{
    if (m_context->hasChanges())
        m_context->save();
    m_context.reset();
}

std::unique_ptr<ModelContainer> ModelContainer::open(const QString &filePath, const Schema &schema, StoreError *error)
{
    StoreError ignored;
    StoreError &failure = error ? *error : ignored;
    std::unique_ptr<SqliteStore> store = SqliteStore::open(filePath, schema, &failure);
    if (!store)
        return nullptr;
    std::unique_ptr<ModelContainer> container(new ModelContainer(filePath, std::move(store), schema));
    if (!container->m_context->loadFromStore(&failure) || !container->m_store->finishOpening(&failure)) {
        container->m_context->setAutosaveDelay(0);
        container->m_store.reset();
        return nullptr;
    }
    return container;
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory(const Schema &schema, StoreError *error)
{
    return open(QString::fromLatin1(SqliteStore::inMemoryPath), schema, error);
}

} // namespace tomekeeper
