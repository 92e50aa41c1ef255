/*
 * Brings author names from book lists into one form, so that the same author reads alike whichever
 * way round the list wrote the name.
 */
#include "services/imports/parsedbookentry.h"

#include "models/textutils.h"

#include <QStringList>

namespace tomekeeper {

std::optional<QString> ParsedBookEntry::normalizedAuthor(const std::optional<QString> &author)
{
    if (!author)
        return std::nullopt;
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(*author);
    if (trimmed.isEmpty())
        return std::nullopt;
    // Only a single comma is taken as "Last, First"; with two or more the trimmed text is returned
    // unchanged.
    const QStringList pieces = trimmed.split(u',');
    if (pieces.size() == 2) {
        static const QStringList suffixes = {
            QStringLiteral("jr"),    QStringLiteral("jr."), QStringLiteral("sr"),   QStringLiteral("sr."),
            QStringLiteral("ii"),    QStringLiteral("iii"), QStringLiteral("iv"),   QStringLiteral("phd"),
            QStringLiteral("ph.d."), QStringLiteral("md"),  QStringLiteral("m.d."), QStringLiteral("esq"),
            QStringLiteral("esq."),
        };
        const QString last = TextUtils::trimmedSpacesAndTabs(pieces[0]);
        const QString first = TextUtils::trimmedSpacesAndTabs(pieces[1]);
        // Compared in lower case, so the suffixes above must be lower case: "Smith, Jr." stays,
        // "Smith, Anna" becomes "Anna Smith".
        if (!last.isEmpty() && !first.isEmpty() && !suffixes.contains(first.toLower()))
            return first + u' ' + last;
    }
    return trimmed;
}

} // namespace tomekeeper
