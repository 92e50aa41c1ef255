#include "views/lentout/lendingrequestrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "models/loanperiodsettings.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "views/common/datetext.h"

#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace tomekeeper {

namespace {

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

Loan *loanWithID(const ModelContext &context, const QUuid &id)
{
    const auto found = context.fetch<Loan>({[&id](const Loan &loan) { return loan.id() == id; }, {}, 1});
    return found.empty() ? nullptr : found.front();
}

// Still lent and not linked to a shared loan: the backend's answer for it was never handled.
bool isUnanswered(const Loan &loan)
{
    return !loan.returnDate() && !loan.cloudLoanID() && loan.book();
}

// Entries whose loan was linked (the refresh found its shared loan), returned or deleted are settled.
void forgetSettled(PendingApprovals &approvals, const ModelContext &context)
{
    const QHash<QUuid, QUuid> all = approvals.all();
    for (auto entry = all.cbegin(); entry != all.cend(); ++entry) {
        const Loan *loan = loanWithID(context, entry.value());
        if (!loan || !isUnanswered(*loan))
            approvals.forget(entry.key());
    }
}

} // namespace

QList<BorrowRequest> LendingRequestRules::openRequests(const QList<BorrowRequest> &requests,
                                                       const QList<SharedLoan> &loans)
{
    QSet<QUuid> named;
    for (const SharedLoan &loan : loans) {
        if (loan.borrowRequestID)
            named.insert(*loan.borrowRequestID);
    }
    QList<BorrowRequest> open;
    for (const BorrowRequest &request : requests) {
        if (!named.contains(request.id))
            open.append(request);
    }
    return open;
}

std::vector<Book *> LendingRequestRules::ownedBooks(const ModelContext &context)
{
    // Plain title order, so that of two books with one title the same one is always the first.
    std::vector<Book *> books = context.fetch<Book>({[](const Book &book) { return !book.onWishlist(); }, {}, {}});
    std::stable_sort(books.begin(), books.end(), [](const Book *a, const Book *b) { return a->title() < b->title(); });
    return books;
}

std::vector<Borrower *> LendingRequestRules::borrowers(const ModelContext &context)
{
    std::vector<Borrower *> people = context.fetch<Borrower>();
    std::stable_sort(people.begin(), people.end(),
                     [](const Borrower *a, const Borrower *b) { return a->name() < b->name(); });
    return people;
}

Book *LendingRequestRules::matchedBook(const std::vector<Book *> &books, const BorrowRequest &request)
{
    for (Book *book : books) {
        if (!book->onWishlist() && sameIgnoringCase(book->title(), request.bookTitle))
            return book;
    }
    return nullptr;
}

LendingRequestRules::Action LendingRequestRules::action(const Book *book, const Loan *pending)
{
    if (!book)
        return Action::NotInLibrary;
    // The copy an earlier approval of this request lent is the one the retry lends.
    const qint64 heldForRequest = pending && pending->book() == book ? 1 : 0;
    if (book->freeCopies() + heldForRequest < 1)
        return Action::AllLentOut;
    return Action::Approve;
}

Loan *LendingRequestRules::pendingLoan(const CloudSession &session, const ModelContext &context,
                                       const BorrowRequest &request)
{
    const std::optional<QUuid> loanID = session.pendingApprovals().loanFor(request.id);
    Loan *loan = loanID ? loanWithID(context, *loanID) : nullptr;
    return loan && isUnanswered(*loan) ? loan : nullptr;
}

QString LendingRequestRules::actionText(Action action, const BorrowRequest &request)
{
    switch (action) {
    case Action::NotInLibrary:
        return QStringLiteral("This title is not currently in your library.");
    case Action::AllLentOut:
        return QStringLiteral("All copies are currently lent out.");
    case Action::Approve:
        break;
    }
    return request.status == BorrowRequest::accepted ? QStringLiteral("Finish Lending")
                                                     : QStringLiteral("Approve & Lend");
}

QString LendingRequestRules::authorText(const Book *book)
{
    if (book && !isBlank(book->author()))
        return *book->author();
    return QStringLiteral("Author unknown");
}

QString LendingRequestRules::askedText(const BorrowRequest &request)
{
    return request.requesterName + QStringLiteral(" asked to borrow this book");
}

QString LendingRequestRules::dateText(const QDateTime &moment)
{
    return DateText::abbreviated(moment) + QStringLiteral(", ") +
           QLocale().toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

std::optional<QString> LendingRequestRules::requestEmail(const BorrowRequest &request)
{
    if (!request.requesterEmail)
        return std::nullopt;
    return request.requesterEmail->trimmed().toLower();
}

Borrower *LendingRequestRules::matchedPerson(const std::vector<Borrower *> &borrowers, const BorrowRequest &request)
{
    const std::optional<QString> email = requestEmail(request);
    for (Borrower *person : borrowers) {
        if (email && !isBlank(person->contactInfo())) {
            if (sameIgnoringCase(*email, *person->contactInfo()))
                return person;
        } else if (sameIgnoringCase(person->name(), request.requesterName)) {
            return person;
        }
    }
    return nullptr;
}

bool LendingRequestRules::approve(CloudSession &session, SharedLoanStore &store, ModelContext &context,
                                  const BorrowRequest &request, Book &book, qint64 lendingWeeks, const QDateTime &now,
                                  std::function<void()> finished)
{
    if (!session.isSignedIn() || !session.client())
        return false;

    // Called on every way out, so the screen always hears the end.
    const std::function<void()> finish = finished ? std::move(finished) : [] {};
    PendingApprovals approvals = session.pendingApprovals();
    forgetSettled(approvals, context);
    // A retry after a quit that cut the last approval short lends with the loan that one saved.
    Loan *loan = pendingLoan(session, context, request);
    if (!loan) {
        const std::optional<QString> email = requestEmail(request);
        Borrower *person = matchedPerson(borrowers(context), request);
        Borrower *created = nullptr;
        if (person) {
            if (isBlank(person->contactInfo()))
                person->setContactInfo(email);
            person->setIsRemoved(false);
        } else {
            person = created = context.insert(std::make_unique<Borrower>(request.requesterName, email, now));
        }

        const QDateTime dueDate = LoanPeriodSettings::dueDate(now, lendingWeeks);
        // No due-date reminder here: the shared loan carries the lending on both sides.
        loan = context.insert(std::make_unique<Loan>(&book, person, now, dueDate));
        // Remembered before the loan is saved: a quit in between leaves an entry without a loan, which the
        // next approval passes over.
        approvals.remember(request.id, loan->id());
        if (!context.save()) {
            // A loan the library could not keep is not offered to the backend.
            approvals.forget(request.id);
            context.remove(*loan);
            if (created)
                context.remove(*created);
            session.recordFailure(context.lastError().description());
            finish();
            return true;
        }
    }
    const QUuid loanID = loan->id();
    const QUuid requestID = request.id;
    session.beginSync();

    QPointer<CloudSession> sessionGuard(&session);
    QPointer<SharedLoanStore> storeGuard(&store);
    QPointer<ModelContext> contextGuard(&context);
    // Another account signed in meanwhile: nothing more is changed or asked for on this one's behalf.
    const auto stillCurrent = [sessionGuard, contextGuard, epoch = session.identityEpoch()] {
        return sessionGuard && contextGuard && sessionGuard->identityEpoch() == epoch;
    };
    SharedLoanService(*session.client())
        .acceptBorrowRequest(request, *loan->book(), *loan,
                             [sessionGuard, storeGuard, contextGuard, loanID, requestID, finish, stillCurrent](
                                 const std::optional<SharedLoan> &shared, const std::optional<BackendError> &error) {
                                 if (!stillCurrent()) {
                                     if (sessionGuard)
                                         sessionGuard->discardSync();
                                     return finish();
                                 }
                                 CloudSession &liveSession = *sessionGuard;
                                 ModelContext &liveContext = *contextGuard;
                                 PendingApprovals pending = liveSession.pendingApprovals();
                                 // Looked up again: the loan may have gone while the answer was awaited.
                                 Loan *made = loanWithID(liveContext, loanID);
                                 if (error || !shared) {
                                     if (made) {
                                         liveContext.remove(*made);
                                         liveContext.save();
                                     }
                                     pending.forget(requestID);
                                     liveSession.failSync(error ? error->description() : QString());
                                     return finish();
                                 }
                                 std::optional<QString> unsavedLink;
                                 if (made) {
                                     made->setCloudLoanID(shared->id);
                                     // Unsaved, the link stays on the loan and goes with the next save (the refresh
                                     // below does one); should it still be unsaved at the end, the approval ends with
                                     // that failure.
                                     if (!liveContext.save())
                                         unsavedLink = liveContext.lastError().description();
                                 }
                                 pending.forget(requestID);
                                 liveSession.completeSync();
                                 const auto end = [sessionGuard, contextGuard, unsavedLink, finish, stillCurrent] {
                                     if (unsavedLink && stillCurrent() && contextGuard->hasChanges())
                                         sessionGuard->recordFailure(*unsavedLink);
                                     finish();
                                 };
                                 // Then the shared loans, the requests, the personal library and the friend libraries,
                                 // each after the one before.
                                 auto syncLibrary = [sessionGuard, contextGuard, end, stillCurrent] {
                                     if (!stillCurrent())
                                         return end();
                                     sessionGuard->syncLibraryThenFriends(*contextGuard, end);
                                 };
                                 auto refreshRequests = [sessionGuard, syncLibrary, end, stillCurrent] {
                                     if (!stillCurrent())
                                         return end();
                                     sessionGuard->refreshBorrowRequests(syncLibrary);
                                 };
                                 if (storeGuard)
                                     storeGuard->refresh(liveContext, false, refreshRequests);
                                 else
                                     refreshRequests();
                             });
    return true;
}

} // namespace tomekeeper
