/*
 * Turns the values of one backend row into Qt types and refuses whatever is not in the exact form
 * expected. A bad column does not stop the reading: the reader clears m_valid and hands back some
 * value, so a caller can read a whole row in one go and ask isValid() once at the end. Nothing
 * sets the flag back, so what was read counts only when that check passes.
 */
#include "services/cloud/backendrow.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace tomekeeper {

namespace {

std::optional<QUuid> readUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Only the hyphenated 36-character form; QUuid would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // fromString() answers the null uuid for text it cannot read, so the all-zero uuid, which is
    // well formed, is told apart by its text.
    if (uuid.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

} // namespace

QString wireDate(const QDateTime &date)
{
    // The Z is added as plain text, so the conversion has to come first: 14:00 at +02:00 is
    // written as 12:00:00.000Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> readWireDate(const QJsonValue &value)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$)"));
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // Qt reads at most milliseconds; the service writes microseconds.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        // For .123456 the dot is at 19 and end at 26; three characters from 23 on go and .123
        // stays, cut and not rounded. The zone behind the digits is kept.
        if (end - dot - 1 > 3)
            text.remove(dot + 4, end - dot - 4);
    }
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The pattern looks at digits only, so a month 13 gets past it and is refused here.
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QJsonValue BackendRowReader::present(const char *column)
{
    const QJsonValue value = m_row.value(QLatin1String(column));
    if (value.isUndefined() || value.isNull())
        m_valid = false;
    return value;
}

bool BackendRowReader::absent(const char *column) const
{
    const QJsonValue value = m_row.value(QLatin1String(column));
    return value.isUndefined() || value.isNull();
}

QUuid BackendRowReader::uuid(const char *column)
{
    const std::optional<QUuid> value = readUuid(present(column));
    if (!value)
        m_valid = false;
    return value.value_or(QUuid());
}

std::optional<QUuid> BackendRowReader::optionalUuid(const char *column)
{
    // Missing and null both mean no value and leave the row valid; a value that is there but
    // malformed spoils it.
    if (absent(column))
        return std::nullopt;
    const std::optional<QUuid> value = readUuid(m_row.value(QLatin1String(column)));
    if (!value)
        m_valid = false;
    return value;
}

QString BackendRowReader::text(const char *column)
{
    const QJsonValue value = present(column);
    if (!value.isString())
        m_valid = false;
    return value.toString();
}

bool BackendRowReader::flag(const char *column)
{
    const QJsonValue value = present(column);
    if (!value.isBool())
        m_valid = false;
    return value.toBool();
}

qint64 BackendRowReader::wholeNumber(const char *column)
{
    const QJsonValue value = present(column);
    const double number = value.toDouble();
    // Capped well below 2^53, where a double stops holding every whole number.
    if (!value.isDouble() || number != std::floor(number) || std::abs(number) > 1e15) {
        m_valid = false;
        return 0;
    }
    // Exact within the cap: 26.0 becomes 26, while 26.5 was refused above.
    return qint64(number);
}

std::optional<QString> BackendRowReader::optionalText(const char *column)
{
    if (absent(column))
        return std::nullopt;
    const QJsonValue value = m_row.value(QLatin1String(column));
    if (!value.isString())
        m_valid = false;
    return value.toString();
}

QDateTime BackendRowReader::date(const char *column)
{
    const std::optional<QDateTime> value = readWireDate(present(column));
    if (!value)
        m_valid = false;
    return value.value_or(QDateTime());
}

std::optional<QDateTime> BackendRowReader::optionalDate(const char *column)
{
    if (absent(column))
        return std::nullopt;
    const std::optional<QDateTime> value = readWireDate(m_row.value(QLatin1String(column)));
    if (!value)
        m_valid = false;
    return value;
}

} // namespace tomekeeper
