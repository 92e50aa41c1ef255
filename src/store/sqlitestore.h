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

    struct WriteBatch {
        std::vector<Record *> inserts;
        std::vector<Record *> updates;
        std::vector<Record *> deletes;
        std::optional<QString> injectedFailure;
        // Reads back unsaved bytes that wait in the context's spill file.
        std::function<std::optional<QByteArray>(const ExternalBytes &)> spilledBytes;
    };
    bool write(const WriteBatch &batch, StoreError *error);

private:
    SqliteStore(std::unique_ptr<SQLite::Database> database, const Schema &schema);

    bool createTables(StoreError *error);
    SQLite::Statement &statement(const QString &sql);
    void bindRow(SQLite::Statement &statement, int firstIndex, Record &record);
    void writeExternals(const WriteBatch &batch, Record &record, bool onlyChanged);

    std::unique_ptr<SQLite::Database> m_database;
    QHash<QString, std::shared_ptr<SQLite::Statement>> m_statements;
    Schema m_schema;
};

} // namespace tomekeeper
