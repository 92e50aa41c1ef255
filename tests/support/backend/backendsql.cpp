/*
 * Runs SQL through one owned PgConnection on two paths: admin() executes a statement directly with
 * the connection's own role, while as() and asClaimless() go through execAs(), which wraps the
 * statement in a transaction with a role and request claims. addAccount() supplies the ids that
 * as() turns into claims.
 */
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
    // A failed insert gives an empty id, since text() of a failed result is empty.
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
    // The anon claims still carry a role, but no `sub`.
    if (userID.isEmpty())
        return m_connection.execAs(PgConnection::Role::anon, QByteArrayLiteral("{\"role\":\"anon\"}"), sql, parameters);
    return m_connection.execAs(PgConnection::Role::authenticated, claims(userID), sql, parameters);
}

PgResult BackendSql::asClaimless(const QString &sql)
{
    return m_connection.execAs(PgConnection::Role::authenticated, QByteArrayLiteral("{\"role\":\"authenticated\"}"),
                               sql);
}

} // namespace tomekeeper
