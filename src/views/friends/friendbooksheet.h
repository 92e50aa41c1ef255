#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tomekeeper {

class BusyIndicator;
class CoverImageCache;
class FriendBook;
class FriendBookActions;
class SubtleButton;
struct FriendDisplayBook;

// One book of a friend's library: its cover, the title and author (edited in place), where it stands for
// the user, and the actions: ask to borrow, record as borrowed, add to the wishlist. The actions leave it
// open; Close, Return and Escape close it.
class FriendBookSheet : public QDialog {
    Q_OBJECT

public:
    // `marks` tells, whenever asked, whether the book is borrowed now and whether it was asked for (its
    // `requested` here counts even for a borrowed book: the ask button then reads "Requested").
    FriendBookSheet(FriendBook &book, FriendBookActions &actions, std::function<FriendDisplayBook()> marks,
                    CoverImageCache &covers, QWidget *parent = nullptr);

    FriendBook &book() const { return m_book; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *authorField() const { return m_author; }
    QPushButton *askButton() const;
    QPushButton *borrowButton() const;
    QPushButton *wishlistButton() const;
    QPushButton *closeButton() const { return m_close; }

public slots:
    // Follows the stored state: marks, labels and which buttons show and can be pressed.
    void refresh();

private:
    FriendBook &m_book;
    QPointer<FriendBookActions> m_actions;
    std::function<FriendDisplayBook()> m_marks;
    QLineEdit *m_title;
    QLineEdit *m_author;
    QWidget *m_lentOut;
    QWidget *m_borrowed;
    QWidget *m_requested;
    SubtleButton *m_ask;
    SubtleButton *m_borrow;
    BusyIndicator *m_busy;
    SubtleButton *m_addToWishlist;
    QWidget *m_onWishlist;
    QPushButton *m_close;
};

} // namespace tomekeeper
