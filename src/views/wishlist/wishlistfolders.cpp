/*
 * Derives the folder list from the stored order and the names the wishlist's books carry, and
 * edits both together. The changing methods first work out a complete new list, usually from
 * folders(), then put it in m_folderOrder and call saveFolderOrder, which writes it and signals.
 * Where books are refiled too, the order of the two steps decides where a folder ends up. Lookups
 * by name use sameFolder, while folders() drops repeats by a lowered key.
 */
#include "views/wishlist/wishlistfolders.h"

#include "models/book.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"

#include <QSet>

#include <algorithm>

namespace tomekeeper {

namespace {

// Does not trim: callers pass names already trimmed of spaces and tabs.
bool sameFolder(const QString &a, const QString &b)
{
    return TextUtils::localizedCaseInsensitiveCompare(a, b) == 0;
}

// Equal texts in composed form, as the user would see them.
bool sameText(const QString &a, const QString &b)
{
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// A key that a set can hold, unlike the pairwise comparison of sameFolder. Composing first gives
// an accented letter one key, whether it is stored as one character or two.
QString loweredKey(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C).toLower();
}

// Drops every match, so an unchanged length tells the caller that the folder was not there.
QStringList withoutFolder(const QStringList &names, const QString &folder)
{
    QStringList kept;
    for (const QString &name : names) {
        if (!sameFolder(name, folder))
            kept << name;
    }
    return kept;
}

} // namespace

WishlistFolders::WishlistFolders(const LiveQuery<Book> &wishlistBooks, Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_wishlistBooks(wishlistBooks)
    , m_preferences(preferences)
    , m_folderOrder(storedOrder(preferences))
{
}

QStringList WishlistFolders::storedOrder(const Preferences &preferences)
{
    const QVariant stored = preferences.value(Preferences::wishlistFolderOrderKey);
    switch (stored.typeId()) {
    case QMetaType::QStringList:
        return stored.toStringList();
    case QMetaType::QString:
        // The settings file gives back a list of one name as that name.
        return {stored.toString()};
    case QMetaType::QVariantList: {
        QStringList names;
        for (const QVariant &entry : stored.toList()) {
            // One entry that is not text discards the whole list, not just that entry.
            if (entry.typeId() != QMetaType::QString)
                return {};
            names << entry.toString();
        }
        return names;
    }
    default:
        return {};
    }
}

std::vector<Book *> WishlistFolders::wishlistBooks() const
{
    // The query catches up at the end of the turn; until then a book removed or got in this turn must not count.
    std::vector<Book *> books = m_wishlistBooks.results();
    std::erase_if(books, [](const Book *book) { return book->isDeleted() || !book->onWishlist(); });
    return books;
}

QStringList WishlistFolders::folders() const
{
    // Many books share few names: drop exact repeats before the sort, which keeps the first of each anyway.
    QStringList bookNames;
    QSet<QString> seenNames;
    for (const Book *book : wishlistBooks()) {
        if (!book->wishlistFolder())
            continue;
        const QString name = TextUtils::trimmedSpacesAndTabs(*book->wishlistFolder());
        // Exact repeats only: "Poetry" and "poetry" both pass here and are folded together further
        // down.
        if (!name.isEmpty() && !seenNames.contains(name)) {
            seenNames.insert(name);
            bookNames << name;
        }
    }
    // Spellings that differ only in case compare equal, and the stable sort leaves them in the
    // order the books gave them, so the first one met is the one shown.
    std::stable_sort(bookNames.begin(), bookNames.end(), [](const QString &a, const QString &b) {
        return TextUtils::localizedCaseInsensitiveCompare(a, b) < 0;
    });

    QStringList result;
    QSet<QString> seenKeys;
    // Stored names come first, so their place and spelling win. With "Poetry" stored and books in
    // "poetry" and "Art", the result is Poetry, Art.
    for (const QString &entry : m_folderOrder + bookNames) {
        const QString name = TextUtils::trimmedSpacesAndTabs(entry);
        if (name.isEmpty())
            continue;
        const QString key = loweredKey(name);
        if (seenKeys.contains(key))
            continue;
        seenKeys.insert(key);
        result << name;
    }
    return result;
}

bool WishlistFolders::isInFolder(const Book &book, const std::optional<QString> &folder)
{
    // A book with no folder and one whose folder is only spaces or tabs both give an empty name
    // here, and so both count as unfiled.
    const QString name = book.wishlistFolder() ? TextUtils::trimmedSpacesAndTabs(*book.wishlistFolder()) : QString();
    return folder ? sameFolder(name, *folder) : name.isEmpty();
}

std::vector<Book *> WishlistFolders::books(const std::optional<QString> &folder) const
{
    std::vector<Book *> books = wishlistBooks();
    std::erase_if(books, [&](const Book *book) { return !isInFolder(*book, folder); });
    return books;
}

// Callers set m_folderOrder beforehand. The signal follows the write, so listeners find the new
// order in both places.
void WishlistFolders::saveFolderOrder()
{
    m_preferences.setValue(Preferences::wishlistFolderOrderKey, m_folderOrder);
    emit folderOrderChanged();
}

void WishlistFolders::registerFolder(const QString &name)
{
    const auto matches = [&](const QString &entry) { return sameFolder(entry, name); };
    // A folder that already has a stored place causes no write and no signal.
    if (std::any_of(m_folderOrder.cbegin(), m_folderOrder.cend(), matches))
        return;
    // Registering fixes the place of every folder shown now, also of those only books name.
    QStringList shown = folders();
    if (std::none_of(shown.cbegin(), shown.cend(), matches))
        shown << name;
    // With A stored and books in B and C, registering D stores A, B, C, D, while registering B
    // stores A, B, C.
    m_folderOrder = shown;
    saveFolderOrder();
}

void WishlistFolders::createFolder(const QString &typedName, Book *filing)
{
    const QString name = TextUtils::trimmedSpacesAndTabs(typedName);
    if (name.isEmpty())
        return;
    // Must come before the filing. Once the book carries the name, folders() would sort it among
    // the other names from books instead of leaving it to be added at the end.
    registerFolder(name);
    if (filing)
        filing->setWishlistFolder(name);
}

void WishlistFolders::renameFolder(const QString &oldName, const QString &typedName)
{
    const QString name = TextUtils::trimmedSpacesAndTabs(typedName);
    // This comparison heeds case, so changing "poetry" to "Poetry" goes through as a rename.
    if (name.isEmpty() || sameText(name, oldName))
        return;
    // books() returns a list of its own, so refiling does not disturb the loop.
    for (Book *book : books(oldName))
        book->setWishlistFolder(name);
    // Worked out after the books moved, so a merge keeps the earlier of the two places.
    QStringList order = folders();
    // A merge can leave the name twice: renaming C to A in A, B, C gives A, B, A. folders() later
    // shows only the first.
    for (QString &entry : order) {
        if (sameFolder(entry, oldName))
            entry = name;
    }
    m_folderOrder = order;
    saveFolderOrder();
}

void WishlistFolders::deleteFolder(const QString &name)
{
    for (Book *book : books(name))
        book->setWishlistFolder(std::nullopt);
    // Unfiling the books is not enough, since folders() also lists names from the stored order.
    m_folderOrder = withoutFolder(folders(), name);
    saveFolderOrder();
}

void WishlistFolders::moveFolder(const QString &name, const std::optional<QString> &before)
{
    const QStringList shown = folders();
    QStringList order = withoutFolder(shown, name);
    // An unknown folder is left alone, with nothing saved.
    if (order.size() == shown.size())
        return;
    qsizetype index = 0;
    if (before) {
        // The target is looked up in the list without the moved folder, so the index needs no
        // correction. Moving A before C in A, B, C searches B, C, finds 1 and gives B, A, C.
        const auto target = std::find_if(order.cbegin(), order.cend(),
                                         [&](const QString &entry) { return sameFolder(entry, *before); });
        if (target != order.cend())
            index = target - order.cbegin();
    }
    order.insert(index, name);
    m_folderOrder = order;
    saveFolderOrder();
}

} // namespace tomekeeper
