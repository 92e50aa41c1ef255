/*
 * Converts single JSON fields of synced rows to and from optional values, keeping an absent field
 * apart from one of the wrong type, and words two read errors.
 */
#include "services/syncrows.h"

#include "models/textutils.h"

namespace tomekeeper::SyncRows {

std::optional<QUuid> uuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // fromString gives the null id for text it can't parse, so malformed text and the all-zero id
    // both come back as absent.
    const QUuid id = QUuid::fromString(value.toString());
    if (id.isNull())
        return std::nullopt;
    return id;
}

bool optionalText(const QJsonObject &row, const QString &key, std::optional<QString> *text)
{
    const QJsonValue value = row.value(key);
    // value() gives Undefined for a missing key, which counts the same as null here.
    if (value.isUndefined() || value.isNull()) {
        text->reset();
        return true;
    }
    // On this path *text keeps its earlier value, so the caller must look at the result first.
    if (!value.isString())
        return false;
    *text = value.toString();
    return true;
}

void putOptional(QJsonObject &row, const QString &key, const std::optional<QString> &text)
{
    if (text)
        row.insert(key, *text);
}

QString emailKey(const std::optional<QString> &text)
{
    return text ? TextUtils::trimmedWhitespaceAndNewlines(*text).toLower() : QString();
}

QString unreadableRow(const QString &table)
{
    return QStringLiteral("The cloud answered with a row of %1 that Quillory can't read.").arg(table);
}

QString libraryUnreadable()
{
    return QStringLiteral("The library could not be read.");
}

} // namespace tomekeeper::SyncRows
