#pragma once

#include "services/backup/backupdata.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>

#include <utility>
#include <vector>

namespace tomekeeper {

class Book;
class BorrowedBook;
class Borrower;
class Loan;
class ModelContext;

// Rebuilds a library from backup records after the old one has been removed. A loan finds its person by
// name, lower-cased, among the document's people (the later of two that differ only in case wins); a name
// no person carries gets a new person, shared by every later loan of that name. People are matched once
// the whole document is in, so the order of the lists in the file does not matter. Each long step can be
// taken in slices that end at a deadline.
class LibraryRebuilder {
public:
    explicit LibraryRebuilder(ModelContext &context);

    // Fetches what is to be removed; false when a fetch fails.
    bool prepareClear();
    qsizetype recordsToClear() const
    {
        return qsizetype(m_oldBooks.size() + m_oldPeople.size() + m_oldBorrowed.size());
    }
    qsizetype recordsCleared() const { return qsizetype(m_nextOld); }
    // Deletes every book through the deletion service, then every person and borrowed book, until the
    // deadline; true once all are gone.
    bool clearUntil(const QDeadlineTimer &deadline);
    // Both steps at once.
    bool clear();

    void add(BackupData::BookBackup &&record);
    void add(BackupData::PersonBackup &&record);
    void add(BackupData::BorrowedBackup &&record);

    // Gives every loan its person, until the deadline; true once done.
    bool finishUntil(const QDeadlineTimer &deadline);
    void finish() { finishUntil(QDeadlineTimer(QDeadlineTimer::Forever)); }

private:
    ModelContext &m_context;
    const QDateTime m_now;
    QHash<QString, Borrower *> m_people;
    std::vector<std::pair<Loan *, QString>> m_pendingLoans;
    size_t m_nextLoan = 0;
    std::vector<Book *> m_oldBooks;
    std::vector<Borrower *> m_oldPeople;
    std::vector<BorrowedBook *> m_oldBorrowed;
    size_t m_nextOld = 0;
};

} // namespace tomekeeper
