/*
 * Keeps records in a SQLite database, with one table per record type and a side table for each
 * field whose bytes live outside the row. open judges an existing file before anything may change
 * it and creates the tables when the database is empty; finishOpening sets how commits are synced.
 * Loading turns rows into records and returns their to-one links as plain ids. Saving takes two
 * steps: rowWrite copies a record into a self-contained row, and a batch of such rows is written
 * in one transaction, on the store's connection or on a separate one.
 */
#include "store/sqlitestore.h"

#include "store/record.h"
#include "store/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVersionNumber>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace tomekeeper {

namespace {

const char *const metadataTable = "quillory_store";
const char *const storeFormat = "Quillory object store";

// Table and column names cannot be bound as parameters, so they are quoted into the SQL text. A
// quote inside a name is doubled: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The dot is inside the quotes, so it is part of a single table name and does not separate a
// schema from a table.
QString sideTable(const EntityDescription &entity, const FieldDescription &field)
{
    return quoted(entity.name + QLatin1Char('.') + field.name);
}

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The length comes from the column and not from a terminator, so text that holds a zero character
// is read whole.
QString columnText(const SQLite::Column &column)
{
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// These types have to agree with what bindValue writes and readValue expects: a boolean is 0 or 1,
// and a timestamp is a count of milliseconds since the epoch.
const char *sqlType(FieldType type)
{
    switch (type) {
    case FieldType::Uuid:
    case FieldType::Text:
        return "TEXT";
    case FieldType::Integer:
    case FieldType::Boolean:
    case FieldType::Timestamp:
        return "INTEGER";
    case FieldType::Bytes:
        return "BLOB";
    }
    return "BLOB";
}

void bindValue(SQLite::Statement &statement, int index, FieldType type, const QVariant &value)
{
    // An invalid QVariant means no value and is bound as NULL whatever the type. In a required
    // column the NOT NULL constraint then makes the statement fail, which fails the whole batch.
    if (!value.isValid()) {
        statement.bind(index);
        return;
    }
    switch (type) {
    case FieldType::Uuid:
        statement.bind(index, utf8(uuidText(value.toUuid())));
        break;
    case FieldType::Text:
        statement.bind(index, utf8(value.toString()));
        break;
    case FieldType::Integer:
        statement.bind(index, int64_t(value.toLongLong()));
        break;
    case FieldType::Boolean:
        statement.bind(index, int32_t(value.toBool() ? 1 : 0));
        break;
    case FieldType::Timestamp: {
        // A required moment that was never set is written as the epoch rather than failing every later save.
        const QDateTime moment = value.toDateTime();
        statement.bind(index, int64_t(moment.isValid() ? moment.toMSecsSinceEpoch() : 0));
        break;
    }
    case FieldType::Bytes: {
        const QByteArray bytes = value.toByteArray();
        // bind makes its own copy of the bytes, so the local array may be gone by the time the
        // statement runs.
        statement.bind(index, bytes.constData(), int(bytes.size()));
        break;
    }
    }
}

// The reverse of bindValue. NULL comes back as an invalid QVariant, which keeps a missing value
// apart from an empty text or a zero.
QVariant readValue(const SQLite::Column &column, const FieldDescription &field)
{
    if (column.isNull())
        return {};
    switch (field.type) {
    case FieldType::Uuid:
        return QUuid::fromString(QLatin1String(column.getText(), column.getBytes()));
    case FieldType::Text:
        return columnText(column);
    case FieldType::Integer:
        return qint64(column.getInt64());
    case FieldType::Boolean:
        return column.getInt64() != 0;
    case FieldType::Timestamp:
        return QDateTime::fromMSecsSinceEpoch(column.getInt64(), Qt::UTC);
    case FieldType::Bytes:
        return QByteArray(static_cast<const char *>(column.getBlob()), column.getBytes());
    }
    return {};
}

// SQLite's own words for a file whose pages are not a database, turned into one of our sentences.
StoreError databaseError(const std::exception &e, const QString &path)
{
    // The exception is sorted by its message text. Damage is reported with the file's path,
    // anything else with SQLite's own message.
    const QString message = QString::fromUtf8(e.what());
    if (message.contains(QLatin1String("malformed")) || message.contains(QLatin1String("not a database")))
        return StoreError(StoreError::Kind::Damaged, QDir::toNativeSeparators(path));
    return StoreError(StoreError::Kind::Database, message);
}

bool looksLikeSqlite(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The header is 15 characters and a closing zero byte. The length is given explicitly because
    // a QByteArray made from the bare literal would stop before that zero and never equal the 16
    // bytes read.
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

// A read-only connection that leaves nothing behind. Without a log beside the file everything is in the
// file itself, so it is read as immutable, which creates no -wal and -shm files next to it.
std::unique_ptr<SQLite::Database> openForInspection(const QString &path)
{
    // An immutable connection ignores the log, so rows that are still only in the log would be
    // missed. With a log present an ordinary read-only connection is used.
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READONLY, 5000);
    // Encoding the path as a URL escapes characters such as ? and # in a file name, which would
    // otherwise be taken for the start of the query part.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
    return std::make_unique<SQLite::Database>(uri.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI, 5000);
}

// Whether the database is one of our stores at the schema's version. An empty database is one we may
// create a store in. Throws what SQLite throws.
bool verifyStore(SQLite::Database &db, const QString &path, const Schema &schema, bool &empty, StoreError *error)
{
    empty = db.execAndGet("SELECT count(*) FROM sqlite_master").getInt64() == 0;
    if (empty)
        return true;
    if (!db.tableExists(metadataTable)) {
        *error = StoreError(StoreError::Kind::NotAStore, QDir::toNativeSeparators(path));
        return false;
    }
    // Keys other than these two are ignored. If the version row is absent, version stays empty and
    // gives a null version number, which compares lower than a real one and so ends as
    // UnsupportedSchema.
    SQLite::Statement query(db, std::string("SELECT key, value FROM ") + metadataTable);
    QString format;
    QString version;
    while (query.executeStep()) {
        const QString key = columnText(query.getColumn(0));
        if (key == QLatin1String("format"))
            format = columnText(query.getColumn(1));
        else if (key == QLatin1String("schemaVersion"))
            version = columnText(query.getColumn(1));
    }
    if (format != QLatin1String(storeFormat)) {
        *error = StoreError(StoreError::Kind::NotAStore, QDir::toNativeSeparators(path));
        return false;
    }
    const QVersionNumber stored = QVersionNumber::fromString(version);
    const QVersionNumber ours = QVersionNumber::fromString(schema.version);
    // Versions are compared number by number, so a stored 1.10 is newer than our 1.9, although it
    // would sort first as text. After this test a difference can only mean an older store, such as
    // 1.8.
    if (stored > ours) {
        *error = StoreError(StoreError::Kind::NewerSchema, version);
        return false;
    }
    if (stored != ours) {
        *error = StoreError(StoreError::Kind::UnsupportedSchema, version);
        return false;
    }
    return true;
}

} // namespace

// m_path is read from m_database after the pointer has been moved in, so m_database has to be
// declared before m_path in the class.
SqliteStore::SqliteStore(std::unique_ptr<SQLite::Database> database, const Schema &schema)
    : m_database(std::move(database))
    , m_schema(schema)
    , m_path(QString::fromStdString(m_database->getFilename()))
{
}

SqliteStore::~SqliteStore()
{
    // Prepared statements must be finalized before their connection can close, so they are dropped
    // here and not left to the order in which members are destroyed.
    m_statements.clear();
}

std::unique_ptr<SqliteStore> SqliteStore::open(const QString &path, const Schema &schema, StoreError *error)
{
    const bool inMemory = path == QLatin1String(inMemoryPath);
    const QFileInfo info(path);
    // A file of zero length counts as new: it has no header to check and may be turned into a
    // store.
    const bool existing = !inMemory && info.exists() && info.size() > 0;
    if (existing && (!info.isFile() || !looksLikeSqlite(path))) {
        *error = StoreError(StoreError::Kind::NotAStore, QDir::toNativeSeparators(path));
        return nullptr;
    }

    try {
        bool empty = false;
        if (existing) {
            // Judge an existing file through a read-only connection first: refusing a file must not write to it,
            // not even by folding a write-ahead log that another version left behind into it on closing.
            const std::unique_ptr<SQLite::Database> probe = openForInspection(path);
            if (!verifyStore(*probe, path, schema, empty, error))
                return nullptr;
        }
        // One thread uses the connection, so SQLite need not lock it on every call.
        const int flags =
            SQLite::OPEN_NOMUTEX | (existing ? SQLite::OPEN_READWRITE : SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The last argument is the busy timeout: SQLite keeps retrying for up to 5000 milliseconds
        // when another connection holds a lock, and only then fails.
        auto database = std::make_unique<SQLite::Database>(utf8(path), flags, 5000);
        std::unique_ptr<SqliteStore> store(new SqliteStore(std::move(database), schema));
        SQLite::Database &db = *store->m_database;
        // Again here: a file that was empty a moment ago may be a store whose rows are all in its log.
        if (!verifyStore(db, path, schema, empty, error))
            return nullptr;
        if (empty) {
            // The journal mode cannot be switched to WAL inside a transaction, so this comes
            // before createTables begins its own. An in-memory database has no log file and is
            // left as it is.
            if (!inMemory)
                db.exec("PRAGMA journal_mode=WAL");
            if (!store->createTables(error))
                return nullptr;
        }
        return store;
    } catch (const std::exception &e) {
        // A file with SQLite's header whose pages are no database at all is not ours.
        if (QString::fromUtf8(e.what()).contains(QLatin1String("not a database")))
            *error = StoreError(StoreError::Kind::NotAStore, QDir::toNativeSeparators(path));
        else
            *error = databaseError(e, path);
        return nullptr;
    }
}

bool SqliteStore::createTables(StoreError *error)
{
    try {
        // All tables and the metadata rows appear together or not at all. After a failure the
        // destructor rolls back and the database is still empty, so a later open can try again.
        SQLite::Transaction transaction(*m_database);
        m_database->exec(std::string("CREATE TABLE ") + metadataTable + " (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        SQLite::Statement meta(*m_database,
                               std::string("INSERT INTO ") + metadataTable + " (key, value) VALUES (?, ?)");
        const std::pair<QString, QString> rows[] = {{QStringLiteral("format"), QString::fromLatin1(storeFormat)},
                                                    {QStringLiteral("schemaVersion"), m_schema.version}};
        for (const auto &[key, value] : rows) {
            // A statement that has run must be reset before new values can be bound to it.
            meta.reset();
            meta.bind(1, utf8(key));
            meta.bind(2, utf8(value));
            meta.exec();
        }
        for (const EntityDescription *entity : m_schema.entities) {
            // An INTEGER PRIMARY KEY is SQLite's own row id, so the pk ranges that readRange asks
            // for need no separate index.
            QStringList columns{QStringLiteral("pk INTEGER PRIMARY KEY")};
            for (const FieldDescription &field : entity->fields) {
                // A field kept outside the row leaves a presence flag here.
                const char *type = field.external ? "INTEGER" : sqlType(field.type);
                columns << quoted(field.name) + QLatin1Char(' ') + QLatin1String(type) +
                               (field.optional ? QString() : QStringLiteral(" NOT NULL"));
            }
            // A to-one column holds the pk of its target. It may be NULL, and no foreign key is
            // declared, so SQLite does not check that the target exists.
            for (const ToOneDescription &toOne : entity->toOnes)
                columns << quoted(toOne.name) + QStringLiteral(" INTEGER");
            m_database->exec(
                utf8(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(entity->name), columns.join(", "))));
            for (const FieldDescription &field : entity->fields) {
                if (field.external)
                    m_database->exec(
                        utf8(QStringLiteral("CREATE TABLE %1 (owner INTEGER PRIMARY KEY, bytes BLOB NOT NULL)")
                                 .arg(sideTable(*entity, field))));
            }
        }
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        *error = StoreError(StoreError::Kind::Database, QString::fromUtf8(e.what()));
        return false;
    }
}

bool SqliteStore::finishOpening(StoreError *error)
{
    try {
        if (m_database->getFilename() != "") {
            // The journal mode is remembered by the file, while the synchronous setting belongs to
            // one connection. That is why writeOnOwnConnection has to set the latter again.
            m_database->exec("PRAGMA journal_mode=WAL");
            // The log is synced at every commit, so a save that has returned survives a power loss too.
            m_database->exec("PRAGMA synchronous=FULL");
        }
        return true;
    } catch (const std::exception &e) {
        *error = StoreError(StoreError::Kind::Database, QString::fromUtf8(e.what()));
        return false;
    }
}

// Returns the one cached statement for this SQL, reset and with no values bound. Asking again for
// the same SQL ends any read still under way on it, so a caller must be done with its result
// first. The reference outlives a rehash of the table, because the table holds shared pointers.
SQLite::Statement &SqliteStore::statement(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.insert(sql, std::make_shared<SQLite::Statement>(*m_database, utf8(sql)));
    SQLite::Statement &cached = **it;
    // Resetting a statement reports the error of its last run once more. tryReset returns that
    // code where reset would throw, so a statement that failed earlier can still be used again.
    cached.tryReset();
    cached.clearBindings();
    return cached;
}

namespace {

// Below this many rows one thread reads a table quicker than several connections do.
constexpr qint64 parallelLoadRows = 8'000;

} // namespace

// Reads the rows with from <= pk < to and appends them in order of pk. loadEntity runs this on
// several threads at once, so results go only to the vectors passed in, and each call needs a
// connection that no other thread is using.
void SqliteStore::readRange(SQLite::Database &database, const EntityDescription &entity, qint64 from, qint64 to,
                            std::vector<std::unique_ptr<Record>> &records, std::vector<Link> &links)
{
    QStringList columns{QStringLiteral("pk")};
    for (const FieldDescription &field : entity.fields)
        columns << quoted(field.name);
    for (const ToOneDescription &toOne : entity.toOnes)
        columns << quoted(toOne.name);
    SQLite::Statement query(database, utf8(QStringLiteral("SELECT %1 FROM %2 WHERE pk >= ? AND pk < ? ORDER BY pk")
                                               .arg(columns.join(", "), quoted(entity.name))));
    query.bind(1, int64_t(from));
    query.bind(2, int64_t(to));
    // Columns follow the order of the SELECT: pk at 0, then the fields, then the to-ones. With 3
    // fields, those are columns 1 to 3 and the first to-one is column 4.
    const int fieldCount = int(entity.fields.size());
    while (query.executeStep()) {
        std::unique_ptr<Record> record = entity.create();
        record->m_pk = query.getColumn(0).getInt64();
        for (int i = 0; i < fieldCount; ++i) {
            const FieldDescription &field = entity.fields[size_t(i)];
            const SQLite::Column column = query.getColumn(1 + i);
            if (field.external) {
                // Only the presence flag is read here. The bytes stay in the side table until
                // loadExternal asks for them, which keeps loading a table cheap.
                if (!column.isNull())
                    field.externalBytes(*record).markStored();
            } else {
                field.set(*record, readValue(column, field));
            }
        }
        for (int i = 0; i < int(entity.toOnes.size()); ++i) {
            const SQLite::Column column = query.getColumn(1 + fieldCount + i);
            // The target may not be loaded yet, so its id is noted and not resolved. The raw
            // pointer stays good when the unique_ptr moves into records, since the record itself
            // does not move.
            if (!column.isNull())
                links.push_back({record.get(), i, column.getInt64()});
        }
        records.push_back(std::move(record));
    }
}

// Appends all rows of one record type to records and their links to links. When it returns false,
// the two vectors may already hold part of the table.
bool SqliteStore::loadEntity(const EntityDescription &entity, std::vector<std::unique_ptr<Record>> &records,
                             std::vector<Link> &links, StoreError *error)
{
    try {
        SQLite::Statement extent(
            *m_database, utf8(QStringLiteral("SELECT min(pk), max(pk), count(*) FROM %1").arg(quoted(entity.name))));
        extent.executeStep();
        // min and max are NULL for an empty table, so the count is tested before they are used.
        const qint64 count = extent.getColumn(2).getInt64();
        if (count == 0)
            return true;
        const qint64 first = extent.getColumn(0).getInt64();
        const qint64 last = extent.getColumn(1).getInt64();
        // An in-memory database belongs to its own connection, so further connections could not
        // see its rows. hardware_concurrency may return 0 when the number is unknown, which the
        // clamp turns into 1; 6 cores give 6 threads and 32 give 8.
        const qint64 threads = isInMemory() || count < parallelLoadRows
                                   ? 1
                                   : std::clamp<qint64>(std::thread::hardware_concurrency(), 1, 8);
        if (threads == 1) {
            readRange(*m_database, entity, first, last + 1, records, links);
            return true;
        }
        // A large table is read in ranges of pk at once, each further range on a connection of its own.
        struct Part {
            std::vector<std::unique_ptr<Record>> records;
            std::vector<Link> links;
            std::optional<QString> failure;
        };
        // Sized before the threads start and not resized afterwards, so each thread can fill its
        // own element without a lock.
        std::vector<Part> parts(static_cast<size_t>(threads));
        // Rounded up so that the ranges reach last. With pks 1 to 10000 and 4 threads, 9999 / 4 +
        // 1 is 2500, and the ranges start at 1, 2501, 5001 and 7501. Gaps in the pks make the
        // shares uneven but lose no row.
        const qint64 span = (last - first) / threads + 1;
        const auto read = [&](size_t index, SQLite::Database *database) {
            Part &part = parts[index];
            const qint64 from = first + qint64(index) * span;
            try {
                std::optional<SQLite::Database> own;
                if (!database)
                    database = &own.emplace(utf8(m_path), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX, 5000);
                readRange(*database, entity, from, std::min(from + span, last + 1), part.records, part.links);
            } catch (const std::exception &e) {
                // An exception that left a thread's function would end the program, so its text is
                // kept and thrown again on the calling thread after the join.
                part.failure = QString::fromUtf8(e.what());
            }
        };
        std::vector<std::thread> workers;
        for (size_t i = 1; i < parts.size(); ++i)
            workers.emplace_back(read, i, nullptr);
        // The first range is read on the calling thread with the store's own connection, which was
        // opened without a mutex and must not be shared with the workers.
        read(0, m_database.get());
        for (std::thread &worker : workers)
            worker.join();
        // Going through the parts by index keeps the records in order of pk, whichever thread
        // finished first.
        for (Part &part : parts) {
            if (part.failure)
                throw std::runtime_error(part.failure->toStdString());
            records.insert(records.end(), std::make_move_iterator(part.records.begin()),
                           std::make_move_iterator(part.records.end()));
            links.insert(links.end(), part.links.begin(), part.links.end());
        }
        return true;
    } catch (const std::exception &e) {
        *error = databaseError(e, m_path);
        return false;
    }
}

// Returns nothing both when no bytes are stored for this id and when reading fails; the caller
// cannot tell the two apart.
std::optional<QByteArray> SqliteStore::loadExternal(const EntityDescription &entity, int field, qint64 id)
{
    try {
        SQLite::Statement &query = statement(QStringLiteral("SELECT bytes FROM %1 WHERE owner = ?")
                                                 .arg(sideTable(entity, entity.fields[size_t(field)])));
        query.bind(1, int64_t(id));
        if (!query.executeStep())
            return std::nullopt;
        const SQLite::Column column = query.getColumn(0);
        // The bytes are copied before the reset, which makes the column's pointer invalid. The
        // reset is needed because a cached statement left in the middle of its result would hold a
        // read transaction open.
        QByteArray bytes(static_cast<const char *>(column.getBlob()), column.getBytes());
        query.tryReset();
        return bytes;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Copies what the write needs out of the record, so writeRows never touches the record itself.
// Values are in the order fields, then to-ones, which must match the column order in
// RowStatements. A deletion needs nothing but the pk.
SqliteStore::RowWrite SqliteStore::rowWrite(Record &record, RowWrite::Kind kind, quint64 changed)
{
    const EntityDescription &entity = record.entity();
    RowWrite row;
    row.entity = &entity;
    row.kind = kind;
    row.pk = record.m_pk;
    if (kind == RowWrite::Kind::Delete)
        return row;
    row.values.reserve(entity.fields.size() + entity.toOnes.size());
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        const FieldDescription &field = entity.fields[i];
        if (!field.external) {
            row.values.push_back(field.get(record));
            continue;
        }
        const ExternalBytes &bytes = field.externalBytes(record);
        row.values.push_back(bytes.isPresent() ? QVariant(qint64(1)) : QVariant());
        // Bit i of changed stands for field i: a value of 5 marks fields 0 and 2. An update also
        // passes on bytes that are now absent, so that their side row gets removed; an insert has
        // no side row to remove and skips them.
        const bool written = kind == RowWrite::Kind::Insert ? bytes.isPresent() : (changed & (quint64(1) << i));
        // Bytes in the Stored state are already in the side table and need no second write.
        if (written && bytes.state() != ExternalBytes::State::Stored)
            row.externals.emplace_back(int(i), bytes);
    }
    for (const ToOneDescription &toOne : entity.toOnes) {
        Record *target = toOne.get(record);
        // A target that has no pk yet cannot be referred to, so the link is written as NULL.
        row.values.push_back(target && target->persistentID() > 0 ? QVariant(target->persistentID()) : QVariant());
    }
    return row;
}

bool SqliteStore::isInMemory() const
{
    return m_path.isEmpty();
}

namespace {

// The statements one record type's rows are written with, made once per write.
struct RowStatements {
    QString insert;
    QString update;
    QString remove;
    int columns = 0;
    // Per field: the removal and the writing of its bytes kept outside the row (empty for a stored one).
    std::vector<QString> removeExternal;
    std::vector<QString> putExternal;

    explicit RowStatements(const EntityDescription &entity)
    {
        QStringList names;
        for (const FieldDescription &field : entity.fields)
            names << quoted(field.name);
        for (const ToOneDescription &toOne : entity.toOnes)
            names << quoted(toOne.name);
        columns = int(names.size());
        const QString table = quoted(entity.name);
        // One mark per column and one for pk. With columns a, b and c the insert takes pk as
        // parameter 1 and the values as 2 to 4, while the update becomes "a = ?, b = ?, c = ?
        // WHERE pk = ?" with the values as 1 to 3 and pk as 4.
        QStringList marks(names.size() + 1, QStringLiteral("?"));
        insert = QStringLiteral("INSERT INTO %1 (pk, %2) VALUES (%3)").arg(table, names.join(", "), marks.join(", "));
        update = QStringLiteral("UPDATE %1 SET %2 = ? WHERE pk = ?").arg(table, names.join(" = ?, "));
        remove = QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(table);
        for (const FieldDescription &field : entity.fields) {
            // Both lists get an entry for each field, external or not, so that a field's index can
            // be used on them directly.
            const QString side = field.external ? sideTable(entity, field) : QString();
            removeExternal.push_back(field.external ? QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(side)
                                                    : QString());
            putExternal.push_back(
                field.external ? QStringLiteral("INSERT OR REPLACE INTO %1 (owner, bytes) VALUES (?, ?)").arg(side)
                               : QString());
        }
    }
};

// Writes one batch on one connection; `statement` gives that connection's prepared statement for some SQL.
void writeRows(const SqliteStore::WriteBatch &batch,
               const std::function<SQLite::Statement &(const QString &)> &statement)
{
    using Kind = SqliteStore::RowWrite::Kind;
    qsizetype written = 0;
    std::unordered_map<const EntityDescription *, RowStatements> texts;
    const auto writeRow = [&](const SqliteStore::RowWrite &row) {
        const EntityDescription &entity = *row.entity;
        // The texts are built when a record type first turns up in the batch. References into an
        // unordered_map stay valid when further types are added.
        const RowStatements &sql = texts.try_emplace(&entity, entity).first->second;
        const auto bindValues = [&](SQLite::Statement &query, int firstIndex) {
            for (size_t i = 0; i < row.values.size(); ++i) {
                // Values past the fields are to-one ids, and an external field contributes its
                // presence flag, so both are bound as integers whatever type the field declares.
                const bool isField = i < entity.fields.size();
                const FieldType type =
                    isField && !entity.fields[i].external ? entity.fields[i].type : FieldType::Integer;
                bindValue(query, firstIndex + int(i), type, row.values[i]);
            }
        };
        if (row.kind == Kind::Insert) {
            SQLite::Statement &insert = statement(sql.insert);
            insert.bind(1, int64_t(row.pk));
            bindValues(insert, 2);
            insert.exec();
        } else if (row.kind == Kind::Update) {
            SQLite::Statement &update = statement(sql.update);
            bindValues(update, 1);
            update.bind(sql.columns + 1, int64_t(row.pk));
            update.exec();
        } else {
            SQLite::Statement &remove = statement(sql.remove);
            remove.bind(1, int64_t(row.pk));
            remove.exec();
            // No foreign key links the side tables to the row, so deleting the row leaves the
            // outside bytes in place. They are removed here for each external field, whether or
            // not the record had any.
            for (const QString &removeExternal : sql.removeExternal) {
                if (removeExternal.isEmpty())
                    continue;
                SQLite::Statement &side = statement(removeExternal);
                side.bind(1, int64_t(row.pk));
                side.exec();
            }
        }
        for (const auto &[field, bytes] : row.externals) {
            if (bytes.state() == ExternalBytes::State::Absent) {
                SQLite::Statement &remove = statement(sql.removeExternal[size_t(field)]);
                remove.bind(1, int64_t(row.pk));
                remove.exec();
                continue;
            }
            SQLite::Statement &put = statement(sql.putExternal[size_t(field)]);
            put.bind(1, int64_t(row.pk));
            if (bytes.state() == ExternalBytes::State::Spilled) {
                // Spilled bytes are read back when their row is reached, not when the batch is put
                // together, so they need not all be in memory at once.
                const std::optional<QByteArray> spilled = batch.spilledBytes ? batch.spilledBytes(bytes) : std::nullopt;
                // Throwing abandons the whole batch: writeInTransaction catches it and the
                // transaction rolls back, so no row is saved with its bytes missing.
                if (!spilled)
                    throw std::runtime_error("Image data waiting to be saved could not be read back.");
                put.bind(2, spilled->constData(), int(spilled->size()));
                put.exec();
            } else {
                put.bind(2, bytes.memoryBytes().constData(), int(bytes.memoryBytes().size()));
                put.exec();
            }
        }
        // Counts rows, including deletions and those from moreRows. It runs before the commit, so
        // a full count does not yet mean that the batch is saved.
        if (batch.progress)
            batch.progress(++written);
    };
    for (const SqliteStore::RowWrite &row : batch.rows)
        writeRow(row);
    if (!batch.moreRows)
        return;
    // moreRows is called until it returns an empty portion. Its rows join the same transaction as
    // batch.rows, so the portions are saved or lost together.
    for (std::vector<SqliteStore::RowWrite> portion = batch.moreRows(); !portion.empty(); portion = batch.moreRows()) {
        for (const SqliteStore::RowWrite &row : portion)
            writeRow(row);
    }
}

bool writeInTransaction(SQLite::Database &database, const SqliteStore::WriteBatch &batch,
                        const std::function<SQLite::Statement &(const QString &)> &statement, StoreError *error)
{
    try {
        SQLite::Transaction transaction(database);
        writeRows(batch, statement);
        // Tested after all rows are written and before the commit, so an injected failure makes
        // SQLite undo a complete batch.
        if (batch.injectedFailure) {
            *error = StoreError(StoreError::Kind::Injected, *batch.injectedFailure);
            return false; // the transaction rolls back as it goes out of scope
        }
        transaction.commit();
        return true;
    } catch (const std::exception &e) {
        *error = StoreError(StoreError::Kind::Database, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

// Uses the store's connection and its cached statements, so it must run on the thread that uses
// that connection.
bool SqliteStore::write(const WriteBatch &batch, StoreError *error)
{
    return writeInTransaction(
        *m_database, batch, [this](const QString &sql) -> SQLite::Statement & { return statement(sql); }, error);
}

// Takes nothing but the path from the store, so it does not touch the store's connection or
// statement cache. The changes become visible to the store's connection once they are committed.
bool SqliteStore::writeOnOwnConnection(const WriteBatch &batch, StoreError *error) const
{
    try {
        SQLite::Database database(utf8(m_path), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 5000);
        database.exec("PRAGMA synchronous=FULL");
        // Declared after database so that the statements are destroyed first, also when an
        // exception leaves the block.
        QHash<QString, std::shared_ptr<SQLite::Statement>> statements;
        const auto statement = [&](const QString &sql) -> SQLite::Statement & {
            auto it = statements.find(sql);
            if (it == statements.end())
                it = statements.insert(sql, std::make_shared<SQLite::Statement>(database, utf8(sql)));
            (*it)->tryReset();
            (*it)->clearBindings();
            return **it;
        };
        const bool written = writeInTransaction(database, batch, statement, error);
        statements.clear();
        return written;
    } catch (const std::exception &e) {
        *error = StoreError(StoreError::Kind::Database, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace tomekeeper
