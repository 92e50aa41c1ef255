#pragma once

#include "store/livequery.h"
#include "views/common/deferredcall.h"
#include "views/common/viewenvironment.h"
#include "views/wishlist/wishlistrowdelegate.h"

#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;

namespace tomekeeper {

class Book;
class QuickAddBookField;
class ViewModePicker;
class WishlistDrop;
class WishlistFolders;

// The books the user would like to own, unfiled first and then folder by folder, with a one-line field to
// add a title. Folders and drops follow WishlistFolders and WishlistDrop; this screen draws and forwards.
class WishlistView : public QWidget {
    Q_OBJECT

public:
    explicit WishlistView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~WishlistView() override;

    WishlistFolders &folders() const { return *m_folders; }
    WishlistDrop &drop() const { return *m_drop; }
    QTreeWidget *list() const { return m_list; }
    // The covers layout's scroll area, shown while the shared view mode is covers.
    QScrollArea *coversArea() const { return m_coversArea; }
    ViewModePicker *viewModePicker() const { return m_picker; }
    QuickAddBookField *quickAdd() const { return m_quickAdd; }
    bool showsEmptyState() const;

    // The row of a book or a folder header in the list; nullptr when not listed.
    QTreeWidgetItem *itemForBook(const Book &book) const;
    QTreeWidgetItem *itemForFolder(const QString &folder) const;

    // The menus the list shows: a book's, a folder header's and the blank space's.
    QMenu *bookMenu(Book &book, QWidget *parent);
    QMenu *folderMenu(const QString &folder, QWidget *parent);
    QMenu *blankSpaceMenu(QWidget *parent);

    // The dialogs; each is window-modal and cleans up after itself.
    void askForNewFolder(Book *filing);
    void askToRenameFolder(const QString &folder);
    void askToRemove(Book &book);
    void openDetail(Book &book);

private:
    // The listed book a row, cell or menu names by its identifier; null once it has left the wishlist.
    Book *bookForKey(const QString &bookKey) const;
    std::function<Book *()> bookLookup(const Book &book) const;
    void rebuild();
    void rebuildCovers();
    void showMenuFor(const QString &bookKey, const QPoint &globalPosition);
    void openBook(const QString &bookKey);
    // What a painted row button does, clicked or pressed by a screen reader.
    void press(const QString &bookKey, WishlistRowDelegate::Button button);

    ViewEnvironment m_environment;
    LiveQuery<Book> *m_books;
    WishlistFolders *m_folders;
    WishlistDrop *m_drop;
    QuickAddBookField *m_quickAdd;
    QStackedWidget *m_pages;
    QTreeWidget *m_list;
    QScrollArea *m_coversArea;
    ViewModePicker *m_picker;
    DeferredCall m_rebuild{*this, [this] { rebuild(); }};
};

} // namespace tomekeeper
