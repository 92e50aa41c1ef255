#pragma once

#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <unordered_map>

namespace tomekeeper {

// Collation keys of texts already seen, so sorting a long list in the user's locale (case ignored)
// does not collate every text again on each redraw.
class SortKeyCache {
public:
    // Drops the keys when the user's locale changed since the last call; call once before a sort.
    void forgetIfLocaleChanged();
    const QCollatorSortKey &key(const QString &text);
    // -1, 0 or 1, as the localized case-insensitive comparison of the two texts.
    int compare(const QString &a, const QString &b) { return key(a).compare(key(b)); }

private:
    std::unordered_map<QString, QCollatorSortKey> m_keys;
    QString m_localeName;
};

} // namespace tomekeeper
