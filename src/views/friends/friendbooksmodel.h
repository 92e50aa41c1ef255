#pragma once

#include "views/friends/friendlibraryrules.h"

#include <QAbstractListModel>

#include <vector>

namespace tomekeeper {

// The listed books of a friend's library for the rows and the cover grid: the title as display text, the
// cover grid's roles (the rows take their cover from it too), and the marks and offered buttons the rows paint.
class FriendBooksModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        AuthorRole = Qt::UserRole + 0x700,
        WasAvailableRole,
        BorrowedRole,
        RequestedRole,
        OffersAskRole,
        OffersBorrowRole,
    };

    explicit FriendBooksModel(const FriendLibrary &library, QObject *parent = nullptr);

    void setBooks(std::vector<FriendDisplayBook> books);
    const std::vector<FriendDisplayBook> &books() const { return m_books; }
    const FriendDisplayBook *entryAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // What a screen reader says for a book: the title, the author and the marks.
    static QString spokenText(const FriendDisplayBook &book);

private:
    const FriendLibrary &m_library;
    std::vector<FriendDisplayBook> m_books;
};

} // namespace tomekeeper
