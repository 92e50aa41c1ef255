#pragma once

#include "models/book.h"
#include "models/borrower.h"
#include "services/lending/emailreminderservice.h"
#include "store/livequery.h"
#include "views/common/viewenvironment.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

class FriendBook;
class FriendLibrary;

// What the user can do with a book of a friend's library: put it on the wishlist, ask the friend for it
// (a borrow request, or a mail draft when that cannot be sent) and record it as borrowed (reported to the
// owner's account first when their e-mail and a backend client are known). One borrow runs at a time.
class FriendBookActions : public QObject {
    Q_OBJECT

public:
    FriendBookActions(FriendLibrary &library, const ViewEnvironment &environment, QObject *parent = nullptr);

    // Every person by name, removed people included, and the wishlist: what the actions and the screen match.
    const LiveQuery<Borrower> &people() const { return m_people; }
    const LiveQuery<Book> &wishlist() const { return m_wishlist; }
    // The person who stands for the library now.
    Borrower *matchedPerson() const;

    // Where mail drafts open; the desktop unless set.
    void setMailLinkOpener(EmailReminderService::LinkOpener opener) { m_openLink = std::move(opener); }
    // What looks up the details of a coverless book put on the wishlist; the import's fill-in unless set.
    using DetailFillIn = std::function<void(Book &book)>;
    void setDetailFillIn(DetailFillIn fillIn) { m_fillIn = std::move(fillIn); }

    bool isOnWishlist(const FriendBook &book) const;
    void addToWishlist(FriendBook &book);
    void askToBorrow(FriendBook &book, const QString &email);
    void borrow(FriendBook &book);

    // The friend book being recorded as borrowed, while that runs.
    const std::optional<QUuid> &borrowingBookID() const { return m_borrowingBookID; }
    // The sentence of the last failed borrow, until the alert showing it closes.
    const std::optional<QString> &borrowErrorMessage() const { return m_borrowErrorMessage; }
    void clearBorrowErrorMessage();

signals:
    void borrowingChanged();
    // A borrow failed; borrowErrorMessage() says why.
    void borrowFailed();

private:
    struct Borrowing {
        QUuid friendBookID;
        QString title;
        std::optional<QString> author;
        std::optional<QByteArray> cover;
        QString ownerName;
        QDateTime dateBorrowed;
    };
    void composeDraft(const QString &friendName, const QString &email, const QString &title) const;
    void recordReported(const Borrowing &borrowing, const QString &reportKey, const QUuid &sharedLoanID);
    void recordLocally(const Borrowing &borrowing);
    void finish(bool refreshSharedLoans);
    void fail(const QString &description);

    FriendLibrary &m_library;
    ViewEnvironment m_environment;
    LiveQuery<Borrower> m_people;
    LiveQuery<Book> m_wishlist;
    EmailReminderService::LinkOpener m_openLink;
    DetailFillIn m_fillIn;
    std::optional<QUuid> m_borrowingBookID;
    std::optional<QString> m_borrowErrorMessage;
    // Reports the owner's account accepted whose record could not be saved, by friend book and owner
    // e-mail: a retry links to the same shared loan instead of reporting the book again.
    QHash<QString, QUuid> m_unsavedReports;
};

} // namespace tomekeeper
