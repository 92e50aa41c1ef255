/*
 * Gives a test a store file in a temporary folder and two ways to reach it: through a
 * ModelContainer, or through direct SQLite connections that bypass the store layer. The direct
 * helpers open a connection for one call and close it on return, and SQLite errors leave them as
 * exceptions. image() captures the file's state, so that two captures can be compared.
 */
#include "support/storefixture.h"

#include "models/libraryschema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

namespace tomekeeper {

StoreFixture::StoreFixture()
{
    // Creates both folder levels; a failure shows up in isValid().
    QDir().mkpath(folderPath());
}

bool StoreFixture::isValid() const
{
    return m_folder.isValid() && QFileInfo(folderPath()).isDir();
}

QString StoreFixture::folderPath() const
{
    return m_folder.filePath(QStringLiteral("Data ü #1 50%?/Quillory Hollin Edition"));
}

QString StoreFixture::storePath() const
{
    return folderPath() + QStringLiteral("/Library.store");
}

std::unique_ptr<ModelContainer> StoreFixture::open(StoreError *error) const
{
    auto container = ModelContainer::open(storePath(), LibrarySchema::schema(), error);
    // A failed open gives null, which is passed on with the error left to the caller.
    if (container)
        container->mainContext().setAutosaveDelay(0);
    return container;
}

StoreFixture::FileImage StoreFixture::image(const QString &path)
{
    FileImage image;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        image.bytes = file.readAll();
    const QFileInfo info(path);
    image.modified = info.lastModified();
    // Listing the neighbours reveals side files, such as a journal, that appear next to an
    // unchanged store. Sorting by name keeps two listings comparable.
    image.folderEntries = info.dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    return image;
}

void StoreFixture::execute(const QString &path, const QString &sql)
{
    // Creates a missing file, but not a missing folder.
    SQLite::Database database(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    database.exec(sql.toStdString());
}

QVariant StoreFixture::queryValue(const QString &path, const QString &sql)
{
    // Read-only, so a wrong path throws instead of leaving an empty database behind.
    SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(database, sql.toStdString());
    if (!query.executeStep())
        return {};
    const SQLite::Column column = query.getColumn(0);
    if (column.isNull())
        return {};
    if (column.isInteger())
        return qint64(column.getInt64());
    if (column.isBlob())
        return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
    // Real numbers also end here, as text: 1.5 comes back as "1.5".
    return QString::fromUtf8(column.getText(), column.getBytes());
}

void StoreFixture::processQueuedEvents()
{
    // Delivers posted events only; timers and sockets are not served.
    QCoreApplication::sendPostedEvents();
}

} // namespace tomekeeper
