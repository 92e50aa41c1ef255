#pragma once

#include "services/backup/backupdata.h"
#include "services/backup/backuperror.h"

#include <QDeadlineTimer>

#include <memory>
#include <vector>

class QIODevice;

namespace tomekeeper {

class Book;
class Borrower;
class BorrowedBook;
class JsonStreamWriter;
class ModelContext;

// Writes the library as a backup document one record at a time, covers included, so that a large library
// can be written in slices between event-loop turns without ever being held as one document. The records
// are fetched when it starts; a record deleted before its turn is left out.
class BackupSnapshotWriter {
public:
    BackupSnapshotWriter(ModelContext &context, QIODevice &device);
    ~BackupSnapshotWriter();

    // Fetches every book, person and borrowed book; false, with nothing written, when a fetch fails.
    bool start(BackupError *error = nullptr);
    bool isLibraryEmpty() const;
    // Books, borrowed books and people fetched, and how many of them have had their turn.
    qsizetype recordCount() const { return qsizetype(m_books.size() + m_borrowed.size() + m_people.size()); }
    qsizetype recordsDone() const { return qsizetype(m_next); }
    // Writes records until the deadline has passed; true once the document is complete or writing failed.
    bool writeUntil(const QDeadlineTimer &deadline);
    // Writes the whole document; false when the device refused a write.
    bool writeAll();
    bool writeFailed() const;

    static BackupData::BookBackup backupOf(const Book &book);
    static BackupData::PersonBackup backupOf(const Borrower &person);
    static BackupData::BorrowedBackup backupOf(const BorrowedBook &book);

private:
    ModelContext &m_context;
    std::unique_ptr<JsonStreamWriter> m_json;
    std::unique_ptr<BackupData::Writer> m_writer;
    std::vector<Book *> m_books;
    std::vector<BorrowedBook *> m_borrowed;
    std::vector<Borrower *> m_people;
    size_t m_next = 0; // across the three lists, in the order they are written
    bool m_finished = false;
};

} // namespace tomekeeper
