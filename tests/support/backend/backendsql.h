#pragma once

#include "support/backend/pgconnection.h"

#include <QString>

namespace tomekeeper {

// SQL against one test database, as the superuser for seeding or as a signed-in account the way the REST
// layer runs a request: one transaction with the role and the request's claims set.
class BackendSql {
public:
    explicit BackendSql(PgConnection connection);

    bool isOpen() const { return m_connection.isOpen(); }

    // Makes an account (the sign-up trigger gives it a profile) and returns its id.
    QString addAccount(const QString &email);

    PgResult admin(const QString &sql, const QList<std::optional<QByteArray>> &parameters = {});
    // As `authenticated` with `sub` = userID; an empty userID runs as `anon` without claims.
    PgResult as(const QString &userID, const QString &sql, const QList<std::optional<QByteArray>> &parameters = {});
    // As `authenticated`, but with claims that name nobody.
    PgResult asClaimless(const QString &sql);

    static QByteArray claims(const QString &userID);

private:
    PgConnection m_connection;
};

} // namespace tomekeeper
