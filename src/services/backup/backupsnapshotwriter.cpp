/*
 * Writes the library as one document in pieces that can be resumed. start() has to come first,
 * since without it the lists are empty and so is the document; writeUntil() then walks the lists
 * with one running index and turns live records into plain backup structs for the writer. A true
 * from writeUntil() covers failure too, and writeFailed() tells the two apart.
 */
#include "services/backup/backupsnapshotwriter.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/backup/jsonstreamwriter.h"
#include "store/modelcontext.h"

namespace tomekeeper {

// The writer is built on *m_json, so m_json has to stay declared before m_writer, to be created
// first and destroyed last.
BackupSnapshotWriter::BackupSnapshotWriter(ModelContext &context, QIODevice &device)
    : m_context(context)
    , m_json(std::make_unique<JsonStreamWriter>(device))
    , m_writer(std::make_unique<BackupData::Writer>(*m_json))
{
}

// Defined here, where JsonStreamWriter is a complete type; the header only declares it, and a
// unique_ptr cannot delete an incomplete type.
BackupSnapshotWriter::~BackupSnapshotWriter() = default;

bool BackupSnapshotWriter::start(BackupError *error)
{
    // Each fetch depends on the one before, so an empty borrowed stands for a failure of any of
    // the three, and the members stay untouched until all have succeeded.
    auto books = m_context.tryFetch<Book>();
    auto people = books ? m_context.tryFetch<Borrower>() : std::nullopt;
    auto borrowed = people ? m_context.tryFetch<BorrowedBook>() : std::nullopt;
    if (!borrowed) {
        if (error)
            *error = BackupError(BackupError::Kind::LibraryUnreadable);
        return false;
    }
    m_books = std::move(*books);
    m_people = std::move(*people);
    m_borrowed = std::move(*borrowed);
    return true;
}

bool BackupSnapshotWriter::isLibraryEmpty() const
{
    return m_books.empty() && m_people.empty() && m_borrowed.empty();
}

bool BackupSnapshotWriter::writeUntil(const QDeadlineTimer &deadline)
{
    const size_t books = m_books.size();
    const size_t borrowed = m_borrowed.size();
    const size_t total = books + borrowed + m_people.size();
    while (!m_finished && m_json->ok()) {
        if (m_next == total) {
            m_writer->finish();
            m_finished = true;
            break;
        }
        // The index moves on before the record is looked at, so one deleted since start() uses up
        // its turn unwritten and still counts in recordsDone().
        const size_t index = m_next++;
        // One index runs across the lists: with 3 books, 2 borrowed books and 4 people, 4 is the
        // second borrowed book and 6 the second person.
        if (index < books) {
            if (m_books[index]->isLive())
                m_writer->add(backupOf(*m_books[index]));
        } else if (index < books + borrowed) {
            if (m_borrowed[index - books]->isLive())
                m_writer->add(backupOf(*m_borrowed[index - books]));
        } else if (m_people[index - books - borrowed]->isLive()) {
            m_writer->add(backupOf(*m_people[index - books - borrowed]));
        }
        // The deadline is checked after the record, so a call that comes in with an expired one
        // still moves a record on, and repeated calls get to the end.
        if (deadline.hasExpired())
            break;
    }
    return m_finished || !m_json->ok();
}

bool BackupSnapshotWriter::writeAll()
{
    writeUntil(QDeadlineTimer(QDeadlineTimer::Forever));
    return !writeFailed();
}

bool BackupSnapshotWriter::writeFailed() const
{
    return !m_json->ok();
}

BackupData::BookBackup BackupSnapshotWriter::backupOf(const Book &book)
{
    BackupData::BookBackup backup;
    backup.title = book.title();
    backup.author = book.author();
    backup.genre = book.genre();
    backup.notes = book.notes();
    backup.wishlistFolder = book.wishlistFolder();
    backup.location = book.location();
    backup.storageLocation = book.storageLocation();
    backup.tags = book.tags();
    backup.quantity = book.quantity();
    backup.onWishlist = book.onWishlist();
    backup.coverImageData = book.coverImageData();
    // Loans travel inside their book and have no turn of their own. One without a borrower is
    // written under the name Unknown.
    for (const Loan *loan : book.loans()) {
        BackupData::LoanBackup entry;
        entry.borrowerName = loan->borrower() ? loan->borrower()->name() : QStringLiteral("Unknown");
        entry.checkoutDate = loan->checkoutDate();
        entry.reminderDate = loan->reminderDate();
        entry.returnDate = loan->returnDate();
        entry.dueDate = loan->dueDate();
        entry.cloudLoanID = loan->cloudLoanID();
        backup.loans.push_back(std::move(entry));
    }
    return backup;
}

BackupData::PersonBackup BackupSnapshotWriter::backupOf(const Borrower &person)
{
    return {person.name(), person.contactInfo()};
}

BackupData::BorrowedBackup BackupSnapshotWriter::backupOf(const BorrowedBook &book)
{
    BackupData::BorrowedBackup backup;
    backup.title = book.title();
    backup.author = book.author();
    backup.ownerName = book.ownerName();
    backup.dateBorrowed = book.dateBorrowed();
    backup.dateReturned = book.dateReturned();
    backup.quantity = book.quantity();
    backup.coverImageData = book.coverImageData();
    backup.notes = book.notes();
    return backup;
}

} // namespace tomekeeper
