/*
 * Builds REST requests as plain data, without sending anything. A factory fixes the path, then
 * chained calls gather query pairs, preferences, a method and a JSON body, which the accessors and
 * encodedQuery() hand over. For keyed paging, an ascending order() must come before page(), since
 * page() filters on the column that order() recorded.
 */
#include "platform/backend/restrequest.h"

#include <QJsonDocument>
#include <QUrl>

namespace tomekeeper {

RestRequest RestRequest::from(const QString &table)
{
    RestRequest request;
    // Encoding the name keeps it one path segment: "a/b" becomes "a%2Fb".
    request.m_path = QStringLiteral("/rest/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(table));
    return request;
}

RestRequest RestRequest::rpc(const QString &procedure, const QJsonObject &parameters)
{
    RestRequest request;
    request.m_method = Method::Post;
    request.m_path = QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(procedure));
    // Kept beside the serialized body because page() may add parameters and must then write the
    // whole object again.
    request.m_parameters = parameters;
    request.m_body = QJsonDocument(parameters).toJson(QJsonDocument::Compact);
    return request;
}

RestRequest &RestRequest::select(const QString &columns)
{
    m_query.append({QStringLiteral("select"), columns});
    return *this;
}

RestRequest &RestRequest::filter(const QString &column, const char *op, const QString &value)
{
    // The operator travels inside the value: eq("id", "7") ends up as id=eq.7 in the query.
    m_query.append({column, QLatin1String(op) + QLatin1Char('.') + value});
    return *this;
}

RestRequest &RestRequest::eq(const QString &column, const QString &value)
{
    return filter(column, "eq", value);
}

RestRequest &RestRequest::gt(const QString &column, const QString &value)
{
    return filter(column, "gt", value);
}

RestRequest &RestRequest::order(const QString &column, bool ascending)
{
    m_query.append({QStringLiteral("order"), column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"))});
    // The first ascending column becomes the paging key. A descending one cannot, because page()
    // continues with "greater than".
    if (m_pagingColumn.isEmpty() && ascending)
        m_pagingColumn = column;
    return *this;
}

RestRequest &RestRequest::limit(int rows)
{
    m_limit = rows;
    m_query.append({QStringLiteral("limit"), QString::number(rows)});
    return *this;
}

RestRequest &RestRequest::pageParameters(const QString &after, const QString &rows)
{
    m_afterParameter = after;
    m_rowsParameter = rows;
    return *this;
}

RestRequest &RestRequest::page(const std::optional<QString> &after, int rows)
{
    // With paging column "id", after "40" and 20 rows, this adds id=gt.40 and limit=20. The first
    // page has no key and adds only the limit.
    if (after)
        gt(m_pagingColumn, *after);
    limit(rows);
    // A procedure that was given parameter names gets the same page in its body, the key as a
    // string and the row count as a number.
    if (!m_rowsParameter.isEmpty()) {
        if (after)
            m_parameters.insert(m_afterParameter, *after);
        m_parameters.insert(m_rowsParameter, rows);
        m_body = QJsonDocument(m_parameters).toJson(QJsonDocument::Compact);
    }
    return *this;
}

RestRequest &RestRequest::single()
{
    m_single = true;
    return *this;
}

// The filters in the query choose the rows to change; without one, the request addresses the whole
// table.
RestRequest &RestRequest::update(const QJsonObject &values)
{
    m_method = Method::Patch;
    m_body = QJsonDocument(values).toJson(QJsonDocument::Compact);
    return *this;
}

RestRequest &RestRequest::upsert(const QJsonArray &rows, const QStringList &onConflict, const QStringList &columns)
{
    m_method = Method::Post;
    m_body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    m_query.append({QStringLiteral("on_conflict"), onConflict.join(QLatin1Char(','))});
    m_query.append({QStringLiteral("columns"), columns.join(QLatin1Char(','))});
    // Makes a row that collides on the onConflict columns update the stored one instead of
    // failing.
    m_prefer.append(QStringLiteral("resolution=merge-duplicates"));
    return *this;
}

RestRequest &RestRequest::remove()
{
    m_method = Method::Delete;
    return *this;
}

RestRequest &RestRequest::returnRepresentation()
{
    m_prefer.append(QStringLiteral("return=representation"));
    return *this;
}

RestRequest &RestRequest::returnMinimal()
{
    m_prefer.append(QStringLiteral("return=minimal"));
    return *this;
}

QByteArray RestRequest::encodedQuery() const
{
    // Every value is percent-encoded by hand: a query object would leave "+" as it is, which the service
    // reads as a space.
    QByteArray query;
    // Pairs are written in call order, and a name may repeat, so two filters on one column both
    // survive.
    for (const auto &[name, value] : m_query) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return query;
}

} // namespace tomekeeper
