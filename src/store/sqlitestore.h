#pragma once

#include "store/entitydescription.h"
#include "store/storeerror.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

namespace tomekeeper {

class Record;

// The only place that speaks SQL: one table per record type (column pk is the record's persistent id),
// one side table per field kept outside the row, and a small metadata table with the schema version.
class SqliteStore {
public:
    static constexpr const char *inMemoryPath = ":memory:";

    // Opens or creates the store. An existing file that is not one of our stores, or holds a schema
    // version other than ours, is refused without being modified.
    static std::unique_ptr<SqliteStore> open(const QString &path, const Schema &schema, StoreError *error);
    ~SqliteStore();

    struct Link {
        Record *record;
        int toOneIndex;
        qint64 targetID;
    };
    // Reads every row of one record type in persistent-id order. Bytes kept outside the row are not read.
    bool loadEntity(const EntityDescription &entity, std::vector<std::unique_ptr<Record>> &records,
                    std::vector<Link> &links, StoreError *error);
    // Runs once loading succeeded: only then may the file be touched.
    bool finishOpening(StoreError *error);

    std::optional<QByteArray> loadExternal(const EntityDescription &entity, int field, qint64 id);

    // One pending change copied out of its record, so that any thread can write it.
    struct RowWrite {
        enum class Kind : quint8 { Insert, Update, Delete };
        const EntityDescription *entity = nullptr;
        Kind kind = Kind::Insert;
        qint64 pk = 0;
        // The row's columns after pk: fields (a presence flag for one kept outside the row), then to-ones.
        std::vector<QVariant> values;
        // Bytes kept outside the row to write: absent ones are removed.
        std::vector<std::pair<int, ExternalBytes>> externals;
    };
    // Copies a record's pending change; for an update, only the bytes kept outside the row among `changed`
    // (a bit per property).
    static RowWrite rowWrite(Record &record, RowWrite::Kind kind, quint64 changed = 0);

    struct WriteBatch {
        std::vector<RowWrite> rows;
        // When set, further rows after `rows`, a portion at a time, until it gives none; it may wait for them.
        // A large save hands its rows over this way, so they are never all copied at once.
        std::function<std::vector<RowWrite>()> moreRows;
        std::optional<QString> injectedFailure;
        // Reads back unsaved bytes that wait in the context's spill file; called on the writing thread.
        std::function<std::optional<QByteArray>(const ExternalBytes &)> spilledBytes;
        // Called on the writing thread after each row with the rows written so far.
        std::function<void(qsizetype)> progress;
    };
    // One transaction on this store's connection.
    bool write(const WriteBatch &batch, StoreError *error);
    // One transaction on a connection of its own, so that it may run on another thread while this
    // store's connection goes on reading. Only for a store in a file.
    bool writeOnOwnConnection(const WriteBatch &batch, StoreError *error) const;
    bool isInMemory() const;

private:
    SqliteStore(std::unique_ptr<SQLite::Database> database, const Schema &schema);

    bool createTables(StoreError *error);
    // Reads the rows of one record type with pk in [from, to), in pk order.
    static void readRange(SQLite::Database &database, const EntityDescription &entity, qint64 from, qint64 to,
                          std::vector<std::unique_ptr<Record>> &records, std::vector<Link> &links);
    SQLite::Statement &statement(const QString &sql);

    std::unique_ptr<SQLite::Database> m_database;
    QHash<QString, std::shared_ptr<SQLite::Statement>> m_statements;
    Schema m_schema;
    QString m_path;
};

} // namespace tomekeeper
