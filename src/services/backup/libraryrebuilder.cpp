/*
 * Replaces the library's records in steps that can be spread over time. prepareClear() lists the
 * old records and clearUntil() removes them; the add() overloads insert the new ones, and
 * finishUntil() ties loans to people. Loans are inserted without a borrower and kept in
 * m_pendingLoans, because the backup names borrowers by text and the person may be added after the
 * book. The finish must therefore follow the last add().
 */
#include "services/backup/libraryrebuilder.h"

#include "models/book.h"
#include "models/bookdeletionservice.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "store/modelcontext.h"

namespace tomekeeper {

LibraryRebuilder::LibraryRebuilder(ModelContext &context)
    : m_context(context)
    , m_now(DayCalendar::current().now())
{
}

bool LibraryRebuilder::prepareClear()
{
    // A failed fetch skips the ones after it, and the member lists are assigned only once all
    // three have succeeded.
    auto books = m_context.tryFetch<Book>();
    auto people = books ? m_context.tryFetch<Borrower>() : std::nullopt;
    auto borrowed = people ? m_context.tryFetch<BorrowedBook>() : std::nullopt;
    if (!borrowed)
        return false;
    m_oldBooks = std::move(*books);
    m_oldPeople = std::move(*people);
    m_oldBorrowed = std::move(*borrowed);
    m_nextOld = 0;
    return true;
}

bool LibraryRebuilder::clearUntil(const QDeadlineTimer &deadline)
{
    const size_t books = m_oldBooks.size();
    const size_t people = m_oldPeople.size();
    const size_t total = size_t(recordsToClear());
    while (m_nextOld < total) {
        // One running index covers the three lists in turn. With 2 books and 1 person, index 2 is
        // the first person and index 3 the first borrowed book. It is kept between calls, so
        // clearing resumes where it stopped.
        const size_t index = m_nextOld++;
        // A record already gone (a person's loan went with its book, say) is passed over.
        if (index < books) {
            if (m_oldBooks[index]->isLive())
                BookDeletionService::deleteBook(*m_oldBooks[index], m_context);
        } else if (index < books + people) {
            if (m_oldPeople[index - books]->isLive())
                m_context.remove(*m_oldPeople[index - books]);
        } else if (m_oldBorrowed[index - books - people]->isLive()) {
            m_context.remove(*m_oldBorrowed[index - books - people]);
        }
        // Tested after the record, so even an expired deadline moves the work forward by one.
        if (deadline.hasExpired())
            break;
    }
    return m_nextOld == total;
}

bool LibraryRebuilder::clear()
{
    return prepareClear() && clearUntil(QDeadlineTimer(QDeadlineTimer::Forever));
}

void LibraryRebuilder::add(BackupData::PersonBackup &&record)
{
    // Taken before the name is moved away below. Lower case lets loans find the person whatever
    // the capitals.
    const QString key = record.name.toLower();
    m_people.insert(
        key, m_context.insert(std::make_unique<Borrower>(std::move(record.name), std::move(record.contact), m_now)));
}

void LibraryRebuilder::add(BackupData::BookBackup &&record)
{
    auto made = std::make_unique<Book>(std::move(record.title));
    made->setAuthor(record.author);
    made->setNotes(record.notes);
    made->setCoverImageData(std::move(record.coverImageData));
    made->setOnWishlist(record.onWishlist);
    made->setWishlistFolder(record.wishlistFolder);
    made->setGenre(record.genre);
    made->setQuantity(record.quantity);
    made->setTags(record.tags);
    // Either location field fills in for the other, so a record holding just one of them sets
    // both.
    made->setRawLocation(record.location ? record.location : record.storageLocation);
    made->setStorageLocation(record.storageLocation ? record.storageLocation : record.location);
    made->setDateAdded(m_now);
    Book *book = m_context.insert(std::move(made));
    for (auto &entry : record.loans) {
        auto loan = std::make_unique<Loan>(book, nullptr, entry.checkoutDate, entry.dueDate);
        loan->setReturnDate(entry.returnDate);
        loan->setReminderDate(entry.reminderDate);
        m_pendingLoans.emplace_back(m_context.insert(std::move(loan)), std::move(entry.borrowerName));
    }
}

void LibraryRebuilder::add(BackupData::BorrowedBackup &&record)
{
    m_context.insert(std::make_unique<BorrowedBook>(std::move(record.title), std::move(record.author),
                                                    std::move(record.ownerName), record.dateBorrowed,
                                                    record.dateReturned, std::move(record.notes), std::nullopt,
                                                    record.quantity.value_or(1), std::move(record.coverImageData)));
}

bool LibraryRebuilder::finishUntil(const QDeadlineTimer &deadline)
{
    while (m_nextLoan < m_pendingLoans.size()) {
        auto &[loan, name] = m_pendingLoans[m_nextLoan++];
        // A name not seen yet creates an empty entry. Because person is a reference into the map,
        // assigning it below also stores the new borrower, and further loans under that name share
        // it.
        Borrower *&person = m_people[name.toLower()];
        if (!person)
            person = m_context.insert(std::make_unique<Borrower>(name, std::nullopt, m_now));
        loan->setBorrower(person);
        if (deadline.hasExpired())
            break;
    }
    if (m_nextLoan < m_pendingLoans.size())
        return false;
    // Cleared only when the last loan is tied, leaving the rebuilder ready for another round.
    m_pendingLoans.clear();
    m_nextLoan = 0;
    return true;
}

} // namespace tomekeeper
