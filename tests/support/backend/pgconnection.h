#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

namespace tomekeeper {

// One answer of the server: rows as text, or the error with its SQLSTATE, detail and hint.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);

    bool ok() const;
    // The SQLSTATE of a failed statement ("P0001", "42501" ...), empty when it succeeded.
    QString sqlState() const;
    QString message() const;
    std::optional<QString> detail() const;
    std::optional<QString> hint() const;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QByteArray value(int row = 0, int column = 0) const;
    QString text(int row = 0, int column = 0) const { return QString::fromUtf8(value(row, column)); }
    // Rows changed by an insert, update or delete.
    int affected() const;

private:
    std::optional<QString> field(int code) const;

    struct Clear {
        void operator()(pg_result *result) const;
    };
    std::shared_ptr<pg_result> m_result;
    QString m_clientError;
};

// A blocking connection over the Unix socket of a test cluster. Every value goes as a bound parameter.
class PgConnection {
public:
    // The two roles a request of the hosted service runs as.
    enum class Role { anon, authenticated };

    PgConnection() = default;
    explicit PgConnection(const QString &connectionString);

    bool isOpen() const;
    QString errorMessage() const;

    // Parameters are text; a missing optional is SQL null.
    PgResult exec(const QString &sql, const QList<std::optional<QByteArray>> &parameters = {});
    // Runs `sql` the way the REST layer runs a request: in one transaction as `role`, with `claims` as the
    // request's JWT claims. It commits when the statement succeeded and `keep` (if given) agrees with its result.
    PgResult execAs(Role role, const QByteArray &claims, const QString &sql,
                    const QList<std::optional<QByteArray>> &parameters = {},
                    const std::function<bool(const PgResult &)> &keep = {});
    // A text of several statements in one round trip (a migration file), without parameters.
    PgResult execScript(const QByteArray &script);

private:
    struct Finish {
        void operator()(pg_conn *connection) const;
    };
    std::unique_ptr<pg_conn, Finish> m_connection;
};

} // namespace tomekeeper
