#pragma once

#include "services/cloud/borrowrequest.h"
#include "services/cloud/sharedloan.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tomekeeper {

class Book;
class Borrower;
class Loan;
class CloudSession;
class ModelContext;
class SharedLoanStore;

// What the Lending Requests screen shows and does, without any widget: which requests are still open, the
// owned book a request names, whom an approval lends to, and the approval itself.
class LendingRequestRules {
public:
    LendingRequestRules() = delete;

    // The requests no shared loan names yet, in the session's order.
    static QList<BorrowRequest> openRequests(const QList<BorrowRequest> &requests, const QList<SharedLoan> &loans);
    // Owned books (no wishlist), title order.
    static std::vector<Book *> ownedBooks(const ModelContext &context);
    // All people, removed ones too, name order.
    static std::vector<Borrower *> borrowers(const ModelContext &context);
    // The first of `books` whose trimmed title equals the request's, ignoring case.
    static Book *matchedBook(const std::vector<Book *> &books, const BorrowRequest &request);

    enum class Action { NotInLibrary, AllLentOut, Approve };
    // `pending` is the request's pendingLoan, whose copy the approval lends again.
    static Action action(const Book *book, const Loan *pending = nullptr);
    // The open, unlinked loan an earlier approval of the request saved before its answer was lost.
    static Loan *pendingLoan(const CloudSession &session, const ModelContext &context, const BorrowRequest &request);
    static QString actionText(Action action, const BorrowRequest &request);
    static bool showsDecline(const BorrowRequest &request) { return request.status == BorrowRequest::pending; }
    static QString authorText(const Book *book);
    static QString askedText(const BorrowRequest &request);
    static QString dateText(const QDateTime &moment);

    // The request's e-mail trimmed and lower-cased; absent when it has none.
    static std::optional<QString> requestEmail(const BorrowRequest &request);
    static Borrower *matchedPerson(const std::vector<Borrower *> &borrowers, const BorrowRequest &request);

    // Lends a copy of `book` locally, then tells the backend, which makes the shared loan; the request's
    // pendingLoan, when there is one, is lent again instead. A refused acceptance takes the local loan back
    // (the person found or added stays). `finished` runs at the end of
    // either outcome; nothing happens (and `finished` is not called) when signed out or without a client.
    static bool approve(CloudSession &session, SharedLoanStore &store, ModelContext &context,
                        const BorrowRequest &request, Book &book, qint64 lendingWeeks, const QDateTime &now,
                        std::function<void()> finished);
};

} // namespace tomekeeper
