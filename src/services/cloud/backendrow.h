#pragma once

#include "store/uuidtext.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace tomekeeper {

// A backend date as the client writes it: UTC with milliseconds and "Z".
QString wireDate(const QDateTime &date);
// A backend date-time with its time and zone; a bare date, a time without seconds or a space for "T" is refused
// (Qt's own reader would take them all).
std::optional<QDateTime> readWireDate(const QJsonValue &value);

// Reads the columns of one backend row strictly: a required column that is missing, null or of another form
// marks the whole row bad; an optional one may be missing or null. Text is taken as it is.
class BackendRowReader {
public:
    explicit BackendRowReader(const QJsonObject &row)
        : m_row(row)
    {
    }

    bool isValid() const { return m_valid; }

    QUuid uuid(const char *column);
    std::optional<QUuid> optionalUuid(const char *column);
    QString text(const char *column);
    bool flag(const char *column);
    // A JSON number without a fraction.
    qint64 wholeNumber(const char *column);
    std::optional<QString> optionalText(const char *column);
    QDateTime date(const char *column);
    std::optional<QDateTime> optionalDate(const char *column);

private:
    QJsonValue present(const char *column);
    bool absent(const char *column) const;

    const QJsonObject &m_row;
    bool m_valid = true;
};

// Newest `date` first, then by id, so rows of one date keep one order from run to run.
template <class T> void sortNewestFirst(QList<T> &rows, QDateTime T::*date)
{
    std::stable_sort(rows.begin(), rows.end(), [date](const T &a, const T &b) {
        if (a.*date != b.*date)
            return a.*date > b.*date;
        return uuidText(a.id) < uuidText(b.id);
    });
}

// Every row through `T::fromJson`, or none: one bad row fails the whole list.
template <class T> std::optional<QList<T>> readBackendRows(const QJsonArray &rows)
{
    QList<T> records;
    records.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        std::optional<T> record = row.isObject() ? T::fromJson(row.toObject()) : std::nullopt;
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

} // namespace tomekeeper
