/*
 * Wraps libpq handles: PgConnection runs statements synchronously and hands each answer to a
 * PgResult, which reads rows or error fields on demand. Without an open connection the exec
 * methods return an empty PgResult, whose ok() is false and whose accessors still work. Copies of
 * a PgResult share one pg_result, freed with the last of them, while a PgConnection can only be
 * moved.
 */
#include "support/backend/pgconnection.h"

#include <libpq-fe.h>

#include <vector>

namespace tomekeeper {

PgResult::PgResult(pg_result *result)
    : m_result(result, Clear())
{
}

void PgResult::Clear::operator()(pg_result *result) const
{
    PQclear(result);
}

bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const ExecStatusType status = PQresultStatus(m_result.get());
    // A select or a `returning` clause ends in TUPLES_OK, even with zero rows; statements that
    // return no row set end in COMMAND_OK.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::optional<QString> PgResult::field(int code) const
{
    if (!m_result)
        return std::nullopt;
    const char *value = PQresultErrorField(m_result.get(), code);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

QString PgResult::sqlState() const
{
    if (ok())
        return {};
    // 08006 is the SQLSTATE for a connection failure. It stands in when there is no result or the
    // error carries no code, so a failure has a state to report.
    return field(PG_DIAG_SQLSTATE).value_or(QStringLiteral("08006"));
}

QString PgResult::message() const
{
    if (!m_result)
        return QStringLiteral("no connection to the server");
    if (const auto primary = field(PG_DIAG_MESSAGE_PRIMARY))
        return *primary;
    return QString::fromUtf8(PQresultErrorMessage(m_result.get())).trimmed();
}

std::optional<QString> PgResult::detail() const
{
    return field(PG_DIAG_MESSAGE_DETAIL);
}

std::optional<QString> PgResult::hint() const
{
    return field(PG_DIAG_MESSAGE_HINT);
}

int PgResult::rows() const
{
    return ok() ? PQntuples(m_result.get()) : 0;
}

int PgResult::columns() const
{
    return ok() ? PQnfields(m_result.get()) : 0;
}

bool PgResult::isNull(int row, int column) const
{
    // Too large an index reads as null. rows() is 0 for a failed or empty result, so the chain
    // stops before libpq is asked.
    return row >= rows() || column >= columns() || PQgetisnull(m_result.get(), row, column);
}

QByteArray PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return {};
    // SQL null and empty text both come out empty here; isNull() tells them apart.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

int PgResult::affected() const
{
    // libpq gives the count as text: "3" becomes 3, and the empty text of a `create table` becomes
    // 0.
    return ok() ? QByteArray(PQcmdTuples(m_result.get())).toInt() : 0;
}

void PgConnection::Finish::operator()(pg_conn *connection) const
{
    PQfinish(connection);
}

PgConnection::PgConnection(const QString &connectionString)
    : m_connection(PQconnectdb(connectionString.toUtf8().constData()))
{
}

bool PgConnection::isOpen() const
{
    return m_connection && PQstatus(m_connection.get()) == CONNECTION_OK;
}

QString PgConnection::errorMessage() const
{
    if (!m_connection)
        return QStringLiteral("not connected");
    return QString::fromUtf8(PQerrorMessage(m_connection.get())).trimmed();
}

PgResult PgConnection::exec(const QString &sql, const QList<std::optional<QByteArray>> &parameters)
{
    if (!isOpen())
        return PgResult();
    // These pointers refer to the bytes in `parameters`, which must stay alive until PQexecParams
    // returns. A null pointer sends SQL null, while a present but empty array sends empty text.
    std::vector<const char *> values;
    std::vector<int> lengths;
    values.reserve(parameters.size());
    for (const auto &parameter : parameters) {
        values.push_back(parameter ? parameter->constData() : nullptr);
        lengths.push_back(parameter ? int(parameter->size()) : 0);
    }
    const QByteArray text = sql.toUtf8();
    // The null type list lets the server infer types, the null format list marks parameters as
    // text, and the final 0 asks for text results.
    return PgResult(PQexecParams(m_connection.get(), text.constData(), int(values.size()), nullptr, values.data(),
                                 lengths.data(), nullptr, 0));
}

PgResult PgConnection::execAs(Role role, const QByteArray &claims, const QString &sql,
                              const QList<std::optional<QByteArray>> &parameters,
                              const std::function<bool(const PgResult &)> &keep)
{
    exec(QStringLiteral("begin"));
    // A role name can't be a bound parameter, hence the two fixed statements. `set local` ends
    // with the transaction, so later statements get the connection's own role back.
    exec(role == Role::authenticated ? QStringLiteral("set local role authenticated")
                                     : QStringLiteral("set local role anon"));
    exec(QStringLiteral("select set_config('request.jwt.claims', $1, true)"), {claims});
    PgResult result = exec(sql, parameters);
    // `keep` sees successful results only. If it declines, the changes are rolled back but the
    // caller still receives the rows.
    const bool commit = result.ok() && (!keep || keep(result));
    exec(commit ? QStringLiteral("commit") : QStringLiteral("rollback"));
    return result;
}

PgResult PgConnection::execScript(const QByteArray &script)
{
    if (!isOpen())
        return PgResult();
    // PQexec takes several statements in one text, which PQexecParams refuses, and returns the
    // result of the last one run.
    return PgResult(PQexec(m_connection.get(), script.constData()));
}

} // namespace tomekeeper
