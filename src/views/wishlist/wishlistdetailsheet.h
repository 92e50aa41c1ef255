#pragma once

#include <QDialog>

#include <functional>

class QMenu;
class QToolButton;

namespace tomekeeper {

class Book;
class CoverImageCache;
class WishlistFolders;

// One wished-for book: its cover, its title, author and genre edited in place as the user types (there is
// no cancel), its folder menu, and "Got It — Add to Library" and "Remove from Wishlist". Window-modal; it
// deletes itself when closed. It finds its book again through `target`, so a book that left the wishlist
// meanwhile is left alone.
class WishlistDetailSheet : public QDialog {
    Q_OBJECT

public:
    WishlistDetailSheet(const Book &book, std::function<Book *()> target, CoverImageCache &covers,
                        WishlistFolders &folders, QWidget *parent = nullptr);

signals:
    // The sheet has closed; the screen asks for the new folder or the removal.
    void newFolderRequested();
    void removeRequested();

private:
    void fillFolderMenu();
    void showFolder();

    std::function<Book *()> m_target;
    WishlistFolders &m_folders;
    QToolButton *m_folderButton;
    QMenu *m_folderMenu;
};

} // namespace tomekeeper
