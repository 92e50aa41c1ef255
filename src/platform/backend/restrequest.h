#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

// One request to the REST layer: a table read or write, or a procedure call, built from named parts so no
// caller pastes values into a query. Every value is percent-encoded when the query is written.
class RestRequest {
public:
    enum class Method { Get, Post, Patch, Delete };

    static RestRequest from(const QString &table);
    static RestRequest rpc(const QString &procedure, const QJsonObject &parameters = {});

    RestRequest &select(const QString &columns = QStringLiteral("*"));
    RestRequest &eq(const QString &column, const QString &value);
    RestRequest &gt(const QString &column, const QString &value);
    RestRequest &order(const QString &column, bool ascending = true);
    RestRequest &limit(int rows);
    // A procedure that pages inside itself also takes each page's key and size as these two parameters.
    RestRequest &pageParameters(const QString &after, const QString &rows);
    // One page of a keyed read: rows after `after` (from the first when absent), at most `rows` of them.
    RestRequest &page(const std::optional<QString> &after, int rows);
    // Expects exactly one row back (the single-row Accept header).
    RestRequest &single();
    RestRequest &update(const QJsonObject &values);
    RestRequest &upsert(const QJsonArray &rows, const QStringList &onConflict, const QStringList &columns);
    RestRequest &remove();
    RestRequest &returnRepresentation();
    RestRequest &returnMinimal();

    Method method() const { return m_method; }
    // "/rest/v1/<table>" or "/rest/v1/rpc/<name>".
    const QString &path() const { return m_path; }
    // The encoded query, without "?".
    QByteArray encodedQuery() const;
    const QByteArray &body() const { return m_body; }
    bool expectsSingleRow() const { return m_single; }
    QStringList preferences() const { return m_prefer; }
    const QString &pagingColumn() const { return m_pagingColumn; }
    bool hasLimit() const { return m_limit > 0; }
    int rowLimit() const { return m_limit; }

private:
    RestRequest() = default;
    RestRequest &filter(const QString &column, const char *op, const QString &value);

    Method m_method = Method::Get;
    QString m_path;
    QList<QPair<QString, QString>> m_query;
    QByteArray m_body;
    QJsonObject m_parameters;
    QString m_afterParameter;
    QString m_rowsParameter;
    QStringList m_prefer;
    QString m_pagingColumn;
    int m_limit = 0;
    bool m_single = false;
};

} // namespace tomekeeper
