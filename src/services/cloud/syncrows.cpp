/*
 * Helpers that the sync steps share for filling rows, comparing contacts and wording errors.
 */
#include "services/cloud/syncrows.h"

#include "models/textutils.h"

namespace tomekeeper::SyncRows {

void putOptional(QJsonObject &row, const QString &key, const std::optional<QString> &text)
{
    if (text)
        row.insert(key, *text);
}

QString emailKey(const std::optional<QString> &text)
{
    // Absent and blank text both give an empty key, so an empty key identifies nobody.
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
