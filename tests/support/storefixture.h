#pragma once

#include "store/modelcontainer.h"
#include "store/storeerror.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace tomekeeper {

// A temporary folder for one store file of the library's record types, removed with the fixture.
// Containers it opens save only when told to (automatic saving off), so tests decide what reaches the disk.
class StoreFixture {
public:
    StoreFixture();

    bool isValid() const;
    // Named like the real one, below a folder whose name needs escaping in a file URI.
    QString folderPath() const;
    // "Library.store" inside the folder; absent until a container first opens it.
    QString storePath() const;

    std::unique_ptr<ModelContainer> open(StoreError *error = nullptr) const;

    // What a file looks like on disk, to show that something left it alone.
    struct FileImage {
        QByteArray bytes;
        QDateTime modified;
        QStringList folderEntries;
        bool operator==(const FileImage &other) const = default;
    };
    static FileImage image(const QString &path);

    // Plain SQL on a store file through a connection of its own, to set up or inspect what the store
    // layer would never write itself.
    static void execute(const QString &path, const QString &sql);
    // The first column of the first row; an invalid QVariant for NULL or no row.
    static QVariant queryValue(const QString &path, const QString &sql);

    // Delivers what is queued on the event loop, such as the context's per-turn change signal.
    static void processQueuedEvents();

private:
    QTemporaryDir m_folder;
};

} // namespace tomekeeper
