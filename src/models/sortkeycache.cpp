/*
 * Computes each text's collation key once and keeps it until the locale name changes.
 */
#include "models/sortkeycache.h"

#include "models/textutils.h"

namespace tomekeeper {

void SortKeyCache::forgetIfLocaleChanged()
{
    const QString locale = QLocale().name();
    if (locale != m_localeName) {
        m_keys.clear();
        m_localeName = locale;
    }
}

const QCollatorSortKey &SortKeyCache::key(const QString &text)
{
    auto it = m_keys.find(text);
    if (it == m_keys.end())
        it = m_keys.emplace(text, TextUtils::localizedCaseInsensitiveSortKey(text)).first;
    // Later insertions leave this reference valid, so compare() can hold two; clearing the map
    // ends it.
    return it->second;
}

} // namespace tomekeeper
