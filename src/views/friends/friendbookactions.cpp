/*
 * Carries out wishlist, ask and borrow requests for books of one friend's library. A borrow first
 * marks its book as in progress, then either records it locally or reports it to the owner's
 * account and records it under the returned loan id. Those paths close through finish or fail,
 * which clear the mark and signal the change; without that, later borrows would be refused.
 * Replies can come after this object is gone, so callbacks hold a QPointer and copies of the data.
 */
#include "views/friends/friendbookactions.h"

#include "models/borrowedbook.h"
#include "models/daycalendar.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanmessage.h"
#include "services/cloud/sharedloanservice.h"
#include "services/cloud/sharedloanstore.h"
#include "services/imports/libraryimportservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "views/friends/friendlibraryrules.h"
#include "views/people/borrowerlistrules.h"
#include "views/wishlist/wishlistrules.h"

#include <QPointer>

namespace tomekeeper {

FriendBookActions::FriendBookActions(FriendLibrary &library, const ViewEnvironment &environment, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_environment(environment)
    , m_people(environment.context, BorrowerListRules::allBorrowers())
    , m_wishlist(environment.context, WishlistRules::wishlistBooks())
{
}

Borrower *FriendBookActions::matchedPerson() const
{
    return FriendLibraryRules::matchingPerson(m_library, m_people.results());
}

// Compares title keys only, so a wishlist book with the same title key counts as a match even if
// its author differs.
bool FriendBookActions::isOnWishlist(const FriendBook &book) const
{
    const QString key = FriendLibraryRules::titleKey(book.title());
    for (qsizetype i = 0; i < m_wishlist.size(); ++i) {
        if (FriendLibraryRules::titleKey(m_wishlist.at(i)->title()) == key)
            return true;
    }
    return false;
}

void FriendBookActions::addToWishlist(FriendBook &book)
{
    if (isOnWishlist(book))
        return;
    const std::optional<QByteArray> cover = book.coverImageData();
    Book *added = WishlistRules::addBook(m_environment.context, book.title(), book.author(), std::nullopt, cover);
    // A book that brought its own cover needs no look-up; only a coverless one goes on to the
    // detail fill-in.
    if (cover)
        return;
    if (m_fillIn)
        m_fillIn(*added);
    else
        LibraryImportService::fetchOwnBookDetails({added});
}

void FriendBookActions::askToBorrow(FriendBook &book, const QString &email)
{
    const QString title = book.title();
    CloudSession &session = m_environment.cloudSession;
    if (!session.isSignedIn() || !session.client())
        return composeDraft(m_library.name(), email, title);

    // The callback copies the name, address and title, so a late failure can still be turned into
    // a draft without touching the friend's book.
    QPointer<FriendBookActions> self(this);
    // A request that cannot be sent becomes a mail draft, without a message.
    session.requestToBorrow(
        email, title, [self, friendName = m_library.name(), email, title](const std::optional<BackendError> &error) {
            if (error && self)
                self->composeDraft(friendName, email, title);
        });
}

void FriendBookActions::composeDraft(const QString &friendName, const QString &email, const QString &title) const
{
    EmailReminderService(m_environment.preferences, m_openLink).composeBorrowRequest(friendName, email, title);
}

void FriendBookActions::borrow(FriendBook &book)
{
    // A second borrow is dropped without a signal while one is running, whichever book it is for.
    if (m_borrowingBookID)
        return;
    m_borrowingBookID = book.id();
    emit borrowingChanged();

    const Borrower *person = matchedPerson();
    // A snapshot taken now: the book is not read again when the reply arrives, and a delayed reply
    // keeps the date of the click.
    const Borrowing borrowing{book.id(),
                              book.title(),
                              book.author(),
                              book.coverImageData(),
                              FriendLibraryRules::ownerName(m_library, person),
                              DayCalendar::current().now()};
    const std::optional<QString> ownerEmail = TextUtils::emailIn(FriendLibraryRules::ownerContact(m_library, person));
    CloudSession &session = m_environment.cloudSession;
    BackendClient *client = session.client();
    if (!ownerEmail || !client)
        return recordLocally(borrowing);

    const QString reportKey = uuidText(borrowing.friendBookID) + QLatin1Char('|') + *ownerEmail;
    // A report accepted earlier but not saved skips the network and goes straight to recording.
    // The key joins book id and address, so a changed owner address counts as a new report.
    if (const auto kept = m_unsavedReports.constFind(reportKey); kept != m_unsavedReports.constEnd())
        return recordReported(borrowing, reportKey, *kept);

    QPointer<FriendBookActions> self(this);
    const quint64 epoch = session.identityEpoch();
    SharedLoanService(*client).reportBorrowedBook(
        *ownerEmail, borrowing.title, borrowing.author, borrowing.dateBorrowed,
        [self, borrowing, reportKey, epoch](const std::optional<SharedLoan> &loan,
                                            const std::optional<BackendError> &error) {
            // The pointer is tested before anything else, because the next check already reads a
            // member.
            if (!self)
                return;
            // An answer for an account that has since signed out belongs in no library here.
            if (self->m_environment.cloudSession.identityEpoch() != epoch)
                return self->finish(false);
            if (!loan)
                return self->fail(error ? error->description() : QString());
            // Kept before the save is tried, so that a failed save leaves the loan id for the next
            // attempt. The table lives only as long as this object.
            self->m_unsavedReports.insert(reportKey, loan->id);
            self->recordReported(borrowing, reportKey, loan->id);
        });
}

// sharedLoanID may refer to the entry inside m_unsavedReports, so it must not be read after that
// entry is removed.
void FriendBookActions::recordReported(const Borrowing &borrowing, const QString &reportKey, const QUuid &sharedLoanID)
{
    ModelContext &context = m_environment.context;
    BorrowedBook *added = BorrowedBook::insertReported(context, sharedLoanID, borrowing.title, borrowing.author,
                                                       borrowing.ownerName, borrowing.dateBorrowed, borrowing.cover);
    // With no new record there is nothing to save; the kept report is dropped and the shared loans
    // are refreshed.
    if (!added) {
        m_unsavedReports.remove(reportKey);
        return finish(true);
    }
    if (!context.save()) {
        // Only this record goes; the report stays kept for the retry.
        context.remove(*added);
        return fail(context.lastError().description());
    }
    m_unsavedReports.remove(reportKey);
    finish(true);
}

void FriendBookActions::recordLocally(const Borrowing &borrowing)
{
    ModelContext &context = m_environment.context;
    BorrowedBook::RecordedCopy recorded;
    BorrowedBook *stored = BorrowedBook::record(context, borrowing.title, borrowing.author, borrowing.ownerName,
                                                borrowing.dateBorrowed, borrowing.cover, &recorded);
    // On failure, takeBack uses what record noted in recorded to undo this one step.
    if (!context.save()) {
        BorrowedBook::takeBack(context, *stored, recorded);
        return fail(context.lastError().description());
    }
    // Only a record that carries a cloud loan id calls for a refresh; any other finishes at once.
    finish(stored->cloudLoanID().has_value());
}

void FriendBookActions::finish(bool refreshSharedLoans)
{
    if (!refreshSharedLoans) {
        m_borrowingBookID.reset();
        emit borrowingChanged();
        return;
    }
    // The book stays marked as in progress until the refresh calls back, so no other borrow can
    // start in between.
    QPointer<FriendBookActions> self(this);
    m_environment.sharedLoanStore.refresh(m_environment.context, false, [self] {
        if (!self)
            return;
        self->m_borrowingBookID.reset();
        emit self->borrowingChanged();
    });
}

void FriendBookActions::fail(const QString &description)
{
    // No run was opened for the borrow, so the run counter stays as it is.
    m_environment.cloudSession.recordFailure(description);
    // The message is set and the mark cleared before either signal, so listeners to borrowFailed
    // can read the reason and may start a retry.
    m_borrowErrorMessage = sharedLoanMessage(description);
    m_borrowingBookID.reset();
    emit borrowingChanged();
    emit borrowFailed();
}

void FriendBookActions::clearBorrowErrorMessage()
{
    m_borrowErrorMessage.reset();
}

} // namespace tomekeeper
