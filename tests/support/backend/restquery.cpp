/*
 * Turns a REST query string into a RestQuery and renders its pieces as SQL text. parse() is the
 * gate: column names must pass isPlainName(), filter values are kept apart as bytes, and
 * unsupported input is refused with a message. The clause methods then rely on those checks,
 * quoting names into the SQL and adding values to the caller's parameter list. That list has to go
 * along with the finished statement, because the placeholders count positions in it.
 */
#include "support/backend/restquery.h"

#include <QRegularExpression>
#include <QSet>

namespace tomekeeper {

namespace {

// The REST layer reads `+` in a query as a space, as HTML forms write it.
QByteArray decoded(QByteArray text)
{
    // Plus signs go first, so an encoded one survives: "a+b%2Bc" becomes "a b+c".
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

// A comma list of names, each optionally in double quotes (the hosted client quotes `columns`).
std::optional<QStringList> nameList(const QByteArray &text)
{
    QStringList names;
    for (QString name : QString::fromUtf8(text).split(QLatin1Char(','))) {
        // The size check keeps a lone quote from counting as both opening and closing. Empty text
        // splits into one empty name, which fails the check below.
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        if (!isPlainName(name))
            return std::nullopt;
        names.append(name);
    }
    return names;
}

std::optional<qint64> count(const QByteArray &text)
{
    // Nine digits at most, so the largest value is 999999999 and the conversion can't overflow.
    // Signs and empty text don't match.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

} // namespace

bool isPlainName(const QString &name)
{
    // One leading letter or underscore plus up to 62 more characters makes 63, the length at which
    // PostgreSQL cuts identifiers. Capitals and quotes don't match.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    return plain.match(name).hasMatch();
}

QString quotedName(const QString &name)
{
    // Inner quotes are not escaped, so the name must have passed isPlainName(). Quoting lets a
    // reserved word such as `order` serve as a column.
    return QLatin1Char('"') + name + QLatin1Char('"');
}

std::optional<RestQuery> RestQuery::parse(const QByteArray &query, QString *error)
{
    RestQuery result;
    QSet<QByteArray> seen;
    const auto refuse = [error](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    // Splitting comes before decoding, so an encoded "&" or "=" stays part of its key or value.
    for (const QByteArray &piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        const qsizetype equals = piece.indexOf('=');
        // Refuses a piece with no "=" (-1) or an empty key (0). Only the first "=" divides:
        // "name=eq.a=b" has the value "eq.a=b".
        if (equals <= 0)
            return refuse(QStringLiteral("unexpected query element \"%1\"").arg(QString::fromUtf8(decoded(piece))));
        const QByteArray key = decoded(piece.left(equals));
        const QByteArray value = decoded(piece.mid(equals + 1));
        const bool parameter = key == "select" || key == "order" || key == "limit" || key == "offset" ||
                               key == "on_conflict" || key == "columns";
        // Repeats are refused for these parameters only. A filter column may come back:
        // "id=gt.5&id=gt.9" adds two conditions, joined by `and`.
        if (parameter && seen.contains(key))
            return refuse(QStringLiteral("\"%1\" given twice").arg(QString::fromUtf8(key)));
        seen.insert(key);
        if (key == "select") {
            // "*" leaves `select` empty, which selectList() renders as all columns.
            if (value == "*")
                continue;
            const auto names = nameList(value);
            if (!names)
                return refuse(QStringLiteral("unsupported select list \"%1\"").arg(QString::fromUtf8(value)));
            result.select = *names;
        } else if (key == "order") {
            for (const QByteArray &term : value.split(',')) {
                const QList<QByteArray> parts = term.split('.');
                Order order;
                order.column = QString::fromUtf8(parts.value(0));
                if (!isPlainName(order.column) || parts.size() > 3)
                    return refuse(QStringLiteral("unsupported order \"%1\"").arg(QString::fromUtf8(value)));
                // The direction counts only right after the column, and null placement may follow
                // it or stand alone: "title.desc.nullslast" and "title.nullsfirst" both pass,
                // "title.nullslast.desc" does not.
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    if (i == 1 && (parts[i] == "asc" || parts[i] == "desc"))
                        order.ascending = parts[i] == "asc";
                    else if (parts[i] == "nullsfirst" || parts[i] == "nullslast")
                        order.nullsFirst = parts[i] == "nullsfirst";
                    else
                        return refuse(QStringLiteral("unsupported order \"%1\"").arg(QString::fromUtf8(value)));
                }
                result.order.append(order);
            }
        } else if (key == "limit" || key == "offset") {
            const auto number = count(value);
            if (!number)
                return refuse(QStringLiteral("\"%1\" must be a whole number").arg(QString::fromUtf8(key)));
            (key == "limit" ? result.limit : result.offset) = number;
        } else if (key == "on_conflict" || key == "columns") {
            const auto names = nameList(value);
            if (!names)
                return refuse(QStringLiteral("unsupported column list \"%1\"").arg(QString::fromUtf8(value)));
            if (key == "on_conflict")
                result.onConflict = *names;
            else
                result.columns = *names;
        } else {
            // Any other key is a column filter, so a column called `limit` or `order` can't be
            // filtered on.
            const QString column = QString::fromUtf8(key);
            if (!isPlainName(column))
                return refuse(QStringLiteral("unexpected query element \"%1\"").arg(column));
            // Both operators take three characters with their dot, so "eq.5" leaves "5", and a
            // bare "eq." compares with empty text.
            if (value.startsWith("eq."))
                result.filters.append({column, QStringLiteral("="), value.mid(3)});
            else if (value.startsWith("gt."))
                result.filters.append({column, QStringLiteral(">"), value.mid(3)});
            else
                return refuse(QStringLiteral("unsupported filter \"%1=%2\"").arg(column, QString::fromUtf8(value)));
        }
    }
    return result;
}

QStringList RestQuery::namedColumns() const
{
    // Collects the columns from every part of the query. A name used in several parts appears
    // several times.
    QStringList names = select;
    for (const Filter &filter : filters)
        names.append(filter.column);
    for (const Order &term : order)
        names.append(term.column);
    return names + onConflict + columns.value_or(QStringList());
}

QString RestQuery::selectList(const QString &alias) const
{
    // An empty `select` means all columns: "*", or "t.*" with the alias `t`.
    if (select.isEmpty())
        return alias.isEmpty() ? QStringLiteral("*") : alias + QStringLiteral(".*");
    QStringList quoted;
    for (const QString &name : select)
        quoted.append((alias.isEmpty() ? QString() : alias + QLatin1Char('.')) + quotedName(name));
    return quoted.join(QStringLiteral(", "));
}

QString RestQuery::whereClause(const QString &alias, QList<std::optional<QByteArray>> &parameters) const
{
    QStringList conditions;
    for (const Filter &filter : filters) {
        // Appending first makes the list's size the number of this placeholder, as PostgreSQL
        // counts from $1. With two parameters already present, a filter on `id` becomes `t."id" =
        // $3`.
        parameters.append(filter.value);
        conditions.append(QStringLiteral("%1.%2 %3 $%4")
                              .arg(alias, quotedName(filter.column), filter.sqlOperator)
                              .arg(parameters.size()));
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
}

QString RestQuery::orderClause(const QString &alias) const
{
    QStringList terms;
    for (const Order &term : order) {
        QString text = alias + QLatin1Char('.') + quotedName(term.column) +
                       (term.ascending ? QStringLiteral(" asc") : QStringLiteral(" desc"));
        // Unset leaves PostgreSQL's default: nulls last when ascending, first when descending.
        if (term.nullsFirst)
            text += *term.nullsFirst ? QStringLiteral(" nulls first") : QStringLiteral(" nulls last");
        terms.append(text);
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" order by ") + terms.join(QStringLiteral(", "));
}

} // namespace tomekeeper
