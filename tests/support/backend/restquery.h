#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

// The query string of a REST request, limited to the part of the protocol the app uses: a select list,
// eq and gt filters, order, limit, offset, on_conflict and columns. Everything else is refused, so the
// client cannot come to rely on something the tests never ran.
class RestQuery {
public:
    struct Filter {
        QString column;
        // "=" or ">".
        QString sqlOperator;
        QByteArray value;
    };
    struct Order {
        QString column;
        bool ascending = true;
        std::optional<bool> nullsFirst;
    };

    // Empty with a reason in *error when the text leaves the subset.
    static std::optional<RestQuery> parse(const QByteArray &query, QString *error);

    // Every column the query names; the caller checks them against the table.
    QStringList namedColumns() const;

    // The select list (`*` or quoted names) for rows named `alias`.
    QString selectList(const QString &alias = {}) const;
    // " where …" over `alias`, appending its values to `parameters` (numbered after those already there).
    QString whereClause(const QString &alias, QList<std::optional<QByteArray>> &parameters) const;
    QString orderClause(const QString &alias) const;

    QStringList select;
    QList<Filter> filters;
    QList<Order> order;
    std::optional<qint64> limit;
    std::optional<qint64> offset;
    QStringList onConflict;
    std::optional<QStringList> columns;
};

// A name quoted for SQL. Only names that passed `isPlainName` reach it.
QString quotedName(const QString &name);
bool isPlainName(const QString &name);

} // namespace tomekeeper
