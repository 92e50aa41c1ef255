#include "support/backend/backendsql.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tomekeeper {

BackendSql::BackendSql(PgConnection connection)
    : m_connection(std::move(connection))
{
}

QString BackendSql::addAccount(const QString &email)
{
    return admin(QStringLiteral("insert into auth.users (email) values ($1) returning id"), {email.toUtf8()}).text();
}

PgResult BackendSql::admin(const QString &sql, const QList<std::optional<QByteArray>> &parameters)
{
    return m_connection.exec(sql, parameters);
}

QByteArray BackendSql::claims(const QString &userID)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("sub"), userID}, {QStringLiteral("role"), QStringLiteral("authenticated")}})
        .toJson(QJsonDocument::Compact);
}

PgResult BackendSql::as(const QString &userID, const QString &sql, const QList<std::optional<QByteArray>> &parameters)
{
    if (userID.isEmpty())
        return inTransaction(QStringLiteral("anon"), QByteArrayLiteral("{\"role\":\"anon\"}"), sql, parameters);
    return inTransaction(QStringLiteral("authenticated"), claims(userID), sql, parameters);
}

PgResult BackendSql::asClaimless(const QString &sql)
{
    return inTransaction(QStringLiteral("authenticated"), QByteArrayLiteral("{\"role\":\"authenticated\"}"), sql, {});
}

PgResult BackendSql::inTransaction(const QString &role, const QByteArray &claims, const QString &sql,
                                   const QList<std::optional<QByteArray>> &parameters)
{
    m_connection.exec(QStringLiteral("begin"));
    // The role is one of two fixed names, never outside input.
    m_connection.exec(QStringLiteral("set local role %1").arg(role));
    m_connection.exec(QStringLiteral("select set_config('request.jwt.claims', $1, true)"), {claims});
    PgResult result = m_connection.exec(sql, parameters);
    m_connection.exec(result.ok() ? QStringLiteral("commit") : QStringLiteral("rollback"));
    return result;
}

} // namespace tomekeeper
