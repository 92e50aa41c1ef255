#pragma once

#include "store/livequery.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tomekeeper {

class Book;
class Preferences;

// The wishlist's folders. A folder is only a name: the one its books carry, and its place in an order of
// its own kept under "wishlistFolderOrder" (which may also name folders no book uses yet). Names are
// matched ignoring case in the user's locale and trimmed of spaces and tabs, never of line breaks.
class WishlistFolders : public QObject {
    Q_OBJECT

public:
    // Reads the stored order once; from then on the working copy is written back after every change.
    WishlistFolders(const LiveQuery<Book> &wishlistBooks, Preferences &preferences, QObject *parent = nullptr);

    // The stored order as it stands; anything but a list of names reads as empty.
    static QStringList storedOrder(const Preferences &preferences);

    const QStringList &folderOrder() const { return m_folderOrder; }

    // The folders to show: the stored order without blanks and case-insensitive repeats, then the names
    // only books carry, alphabetically.
    QStringList folders() const;
    // The unfiled books (no name) or the books of one folder, in title order.
    std::vector<Book *> books(const std::optional<QString> &folder) const;
    // Whether the book is one of books(folder): also true when its stored name differs in case or spacing.
    static bool isInFolder(const Book &book, const std::optional<QString> &folder);

    void saveFolderOrder();
    // Makes sure the name has a place in the stored order; a new one goes to the end.
    void registerFolder(const QString &name);
    // A blank name is ignored. A name that matches a folder case-insensitively joins that folder.
    void createFolder(const QString &typedName, Book *filing = nullptr);
    // Keeps the folder's place; renaming onto another folder merges the two.
    void renameFolder(const QString &oldName, const QString &typedName);
    // The folder's books stay on the wishlist, unfiled.
    void deleteFolder(const QString &name);
    // Puts the folder directly before the target, or first when there is no such target.
    void moveFolder(const QString &name, const std::optional<QString> &before);

    // The books the query lists that are still on the wishlist.
    std::vector<Book *> wishlistBooks() const;

signals:
    void folderOrderChanged();

private:
    const LiveQuery<Book> &m_wishlistBooks;
    Preferences &m_preferences;
    QStringList m_folderOrder;
};

} // namespace tomekeeper
