/*
 * Merges a list of shared loans into the local records in two passes, one for loans the user owns
 * and one for loans the user borrowed. It first reads the four record types and builds lookups by
 * cloud id, local id and name. Each pass then links a shared loan to an existing record or creates
 * one, and closes it if the loan was returned. Records made on the way enter the cloud id lookups
 * at once, so later rows find them. Everything is saved together at the end, and the cover look-up
 * is queued after that.
 */
#include "services/cloud/sharedloanreconciler.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/cloud/syncrows.h"
#include "services/imports/libraryimportservice.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontext.h"

#include <QHash>
#include <QTimer>

namespace tomekeeper {

namespace {

// The name the backend gives an account that has none of its own; such a person stands for nobody.
const QString placeholderName = QStringLiteral("a quillory friend");

// The name alone is not enough: a person so named who has contact details counts as real. Contact
// details of blanks count as none.
bool isPlaceholder(const Borrower &person)
{
    return SharedLoanReconciler::normalized(person.name()) == placeholderName &&
           (!person.contactInfo() || person.contactInfo()->trimmed().isEmpty());
}

// `side` is the loan's owner or borrower id, depending on the pass. Cancelled loans are skipped in
// both, so they neither create nor close a record.
bool takesPart(const SharedLoan &loan, const QUuid &side, const QUuid &userID)
{
    return side == userID && loan.status != SharedLoanStatus::Cancelled;
}

// A returned loan may lack its return time; its last update then stands in.
QDateTime returnMoment(const SharedLoan &loan)
{
    return loan.returnedAt.value_or(loan.updatedAt);
}

} // namespace

QString SharedLoanReconciler::normalized(const QString &text)
{
    return text.trimmed().toLower();
}

std::optional<QString> SharedLoanReconciler::reconcile(const QList<SharedLoan> &loans, const QUuid &userID,
                                                       ModelContext &context, ReminderService *reminders,
                                                       CoverFetch fetchCovers)
{
    // Each fetch runs just when the one before it succeeded, so checking the last result covers
    // all four, and a failure leaves before any record is changed.
    const auto fetchedLoans = context.tryFetch<Loan>();
    const auto fetchedBooks = fetchedLoans ? context.tryFetch<Book>() : std::nullopt;
    const auto fetchedPeople = fetchedBooks ? context.tryFetch<Borrower>() : std::nullopt;
    const auto fetchedBorrowed = fetchedPeople ? context.tryFetch<BorrowedBook>() : std::nullopt;
    if (!fetchedBorrowed)
        return SyncRows::libraryUnreadable();
    std::vector<Loan *> localLoans = *fetchedLoans;
    const std::vector<Book *> &books = *fetchedBooks;
    std::vector<Borrower *> people = *fetchedPeople;
    std::vector<BorrowedBook *> borrowed = *fetchedBorrowed;

    QHash<QUuid, BorrowedBook *> borrowedIndex;
    for (BorrowedBook *book : borrowed) {
        if (book->cloudLoanID() && !borrowedIndex.contains(*book->cloudLoanID()))
            borrowedIndex.insert(*book->cloudLoanID(), book);
    }

    // Lookups by key, each keeping the first record in working-list order, so a refresh of many loans stays
    // linear in the size of the library.
    QHash<QString, Borrower *> personByName;
    // Placeholders are marked as removed and not deleted, since loans may still point to them;
    // those loans can get a real borrower further down.
    for (Borrower *person : people) {
        if (isPlaceholder(*person))
            person->setIsRemoved(true);
    }
    for (Borrower *person : people) {
        if (!person->isRemoved() && !isPlaceholder(*person)) {
            const QString key = normalized(person->name());
            if (!personByName.contains(key))
                personByName.insert(key, person);
        }
    }
    // Several local loans can carry the same cloud id, so this lookup keeps a list where the
    // others keep one record.
    QHash<QUuid, std::vector<Loan *>> loansByCloudID;
    QHash<QUuid, Loan *> loanByID;
    for (Loan *loan : localLoans) {
        if (loan->cloudLoanID())
            loansByCloudID[*loan->cloudLoanID()].push_back(loan);
        if (!loanByID.contains(loan->id()))
            loanByID.insert(loan->id(), loan);
    }
    QHash<QUuid, Book *> bookByID;
    for (Book *book : books) {
        if (!bookByID.contains(book->id()))
            bookByID.insert(book->id(), book);
    }

    for (const SharedLoan &shared : loans) {
        if (!takesPart(shared, shared.ownerID, userID))
            continue;
        Borrower *matching = personByName.value(normalized(shared.borrowerName));
        // This reference points into the hash, so nothing may be inserted into loansByCloudID
        // before this turn of the loop ends. An unknown id starts with an empty list.
        std::vector<Loan *> &linked = loansByCloudID[shared.id];
        // An approval or a Send to Friend cut short by a quit saved its loan before the answer came: the shared
        // loan names it, so it is linked instead of lent a second time.
        Loan *saved = linked.empty() ? loanByID.value(shared.ownerLocalLoanID) : nullptr;
        // Just an open loan without a cloud id may be claimed; one already linked to another
        // shared loan or already returned keeps its state.
        if (saved && !saved->cloudLoanID() && !saved->returnDate()) {
            saved->setCloudLoanID(shared.id);
            linked.push_back(saved);
        } else if (linked.empty()) {
            Book *book = bookByID.value(shared.ownerLocalBookID);
            // Without the local book there is nothing to lend, so the row is passed over; a later
            // run can pick it up once the book exists.
            if (!book)
                continue;
            Borrower *person = matching;
            if (!person) {
                person = context.insert(std::make_unique<Borrower>(shared.borrowerName));
                // A borrower with the placeholder name is hidden and kept out of the name lookup,
                // so the next nameless borrower gets a separate record instead of sharing this
                // one.
                person->setIsRemoved(isPlaceholder(*person));
                people.push_back(person);
                if (!person->isRemoved())
                    personByName.insert(normalized(person->name()), person);
            }
            Loan *made = context.insert(std::make_unique<Loan>(book, person, shared.checkoutDate, shared.dueDate));
            made->setCloudLoanID(shared.id);
            localLoans.push_back(made);
            linked.push_back(made);
        }
        // When the backend's name belongs to a known person, loans with no borrower or a
        // placeholder move to that person. Any other borrower stays as set locally.
        if (matching) {
            for (Loan *loan : linked) {
                if (!loan->borrower() || isPlaceholder(*loan->borrower()))
                    loan->setBorrower(matching);
            }
        }
        if (shared.status == SharedLoanStatus::Returned) {
            // Every open local loan of a returned shared loan closes, so a duplicate cannot stay lent out
            // with its reminder still due.
            for (Loan *loan : linked) {
                // A loan that already has a return date keeps it, and its reminder is not touched.
                if (!loan->returnDate()) {
                    loan->setReturnDate(returnMoment(shared));
                    if (reminders)
                        reminders->cancelReminder(loan->id());
                }
            }
        }
    }

    for (const SharedLoan &shared : loans) {
        if (!takesPart(shared, shared.borrowerID, userID))
            continue;
        BorrowedBook *linked = borrowedIndex.value(shared.id);
        if (!linked) {
            // No record carries this cloud id yet, so look for one entered by hand: unlinked, not
            // returned, same title and owner after normalizing. "Dune " and "dune" match; the
            // first hit wins.
            const QString titleKey = normalized(shared.title);
            const QString ownerKey = normalized(shared.ownerName);
            BorrowedBook *match = nullptr;
            for (BorrowedBook *book : borrowed) {
                if (!book->cloudLoanID() && !book->dateReturned() && normalized(book->title()) == titleKey &&
                    normalized(book->ownerName()) == ownerKey) {
                    match = book;
                    break;
                }
            }
            // A record for a single copy becomes the shared loan's record as it is.
            if (match && match->quantity() < 2) {
                match->setCloudLoanID(shared.id);
                linked = match;
            } else if (match) {
                // A record for several copies gives one up: with quantity 3 it keeps 2 and stays
                // unlinked, and a new linked record of quantity 1 takes over its author, owner
                // name and cover.
                match->setQuantity(match->quantity() - 1);
                linked = context.insert(std::make_unique<BorrowedBook>(
                    shared.title, match->author(), match->ownerName(), shared.checkoutDate, std::nullopt, std::nullopt,
                    shared.id, 1, match->coverImageData()));
                borrowed.push_back(linked);
            } else {
                linked = context.insert(std::make_unique<BorrowedBook>(shared.title, shared.author, shared.ownerName,
                                                                       shared.checkoutDate, std::nullopt, std::nullopt,
                                                                       shared.id, 1, std::nullopt));
                borrowed.push_back(linked);
            }
            // Indexed at once, so a repeated row for this loan finds the record instead of
            // splitting off another copy.
            borrowedIndex.insert(shared.id, linked);
        }
        if (shared.status == SharedLoanStatus::Returned && !linked->dateReturned())
            linked->setDateReturned(returnMoment(shared));
    }

    // An unchanged library is not saved again. A failed save returns here, before any cover
    // look-up is queued.
    if (context.hasChanges() && !context.save())
        return context.lastError().description();

    std::vector<BorrowedBook *> coverless;
    for (BorrowedBook *book : borrowed) {
        if (!book->hasCoverImageData())
            coverless.push_back(book);
    }
    if (!fetchCovers)
        fetchCovers = &LibraryImportService::fetchBorrowedBookCovers;
    // The zero timer runs the look-up once control is back in the event loop, so the caller gets
    // its result first. The lambda owns copies because the locals are gone by then, and with the
    // context as receiver it is dropped if the context is destroyed earlier.
    QTimer::singleShot(0, &context, [fetchCovers, coverless] { fetchCovers(coverless); });
    return std::nullopt;
}

} // namespace tomekeeper
