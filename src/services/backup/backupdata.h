#pragma once

#include "services/backup/backuperror.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace tomekeeper {

class JsonStreamReader;
class JsonStreamWriter;

// The whole library as one JSON document: every book with its loans, every person, every borrowed book.
// Files written by one copy of the program are read by another, possibly months later, so the keys, the
// types and the reading rules bind. It carries the library's contents, not its identities.
//
// Documents are written and read a record at a time, so neither needs the whole document in memory as one
// tree: a library with large covers makes a backup of gigabytes.
class BackupData {
public:
    struct LoanBackup {
        QString borrowerName;
        QDateTime checkoutDate;
        std::optional<QDateTime> reminderDate;
        std::optional<QDateTime> returnDate;
        std::optional<QDateTime> dueDate;
        std::optional<QUuid> cloudLoanID;
    };

    struct BookBackup {
        QString title;
        std::optional<QString> author;
        std::optional<QString> genre;
        std::optional<QString> notes;
        std::optional<QString> wishlistFolder;
        std::optional<QString> location;
        std::optional<QString> storageLocation;
        std::optional<QString> tags;
        qint64 quantity = 1;
        bool onWishlist = false;
        std::vector<LoanBackup> loans;
        std::optional<QByteArray> coverImageData;
    };

    struct PersonBackup {
        QString name;
        std::optional<QString> contact;
    };

    struct BorrowedBackup {
        QString title;
        std::optional<QString> author;
        QString ownerName;
        QDateTime dateBorrowed;
        std::optional<QDateTime> dateReturned;
        std::optional<qint64> quantity; // 1 when a document leaves it out
        std::optional<QByteArray> coverImageData;
        std::optional<QString> notes;
    };

    // The most records (books, their loans, people and borrowed books) a document may hold: as many as this
    // computer's memory holds at about a kilobyte a record, the cost of a restore that keeps the old library
    // and the new one at once. A library the program could keep open therefore always restores, while a
    // document of more records than the machine could hold is refused before anything is changed.
    static qsizetype maximumRecords();
    static constexpr qsizetype bytesPerRecord = 1024;
    static constexpr qsizetype leastMaximumRecords = 250'000;

    std::vector<BookBackup> books;
    std::vector<PersonBackup> people;
    std::vector<BorrowedBackup> borrowed;

    // Writes a document record by record: books first, then borrowed books, then people, which puts the
    // three lists in the order of their keys.
    class Writer {
    public:
        explicit Writer(JsonStreamWriter &json);
        void add(const BookBackup &book);
        void add(const BorrowedBackup &book);
        void add(const PersonBackup &person);
        void finish();

    private:
        enum class Section { None, Books, Borrowed, People, Done };
        void enter(Section section);

        JsonStreamWriter &m_json;
        Section m_section = Section::None;
    };

    // Receives the records of a document as they are read.
    struct Visitor {
        std::function<void(BookBackup &&)> book;
        std::function<void(PersonBackup &&)> person;
        std::function<void(BorrowedBackup &&)> borrowed;
        // Asked before each record; false stops the reading as a failure to read.
        std::function<bool()> proceed = {};
        qsizetype maximumRecords = BackupData::maximumRecords();
    };

    // Counts of the records in a document, for confirming a restore before it runs.
    struct Summary {
        qsizetype books = 0;
        qsizetype people = 0;
        qsizetype borrowed = 0;
    };

    QByteArray toJson() const;
    bool write(QIODevice &device) const;

    // Reading fails as a whole: on any error no value is given. A document of more than maximumRecords
    // records is refused as soon as the count is passed.
    static std::optional<BackupData> fromJson(const QByteArray &json, BackupError *error = nullptr);
    static std::optional<BackupData> read(QIODevice &device, BackupError *error = nullptr);
    // Checks a whole document without keeping it, covers included.
    static std::optional<Summary> inspect(QIODevice &device, BackupError *error = nullptr,
                                          qsizetype maximumRecords = BackupData::maximumRecords());
    // Walks a document. The visitor may have received records before an error is found further on.
    static bool read(JsonStreamReader &reader, const Visitor &visitor, BackupError *error = nullptr);

    // Dates as written: UTC, whole seconds, "2024-05-01T09:30:00Z".
    static QByteArray formatDate(const QDateTime &moment);
    // Also accepts fractions of a second and numeric offsets.
    static std::optional<QDateTime> parseDate(const QByteArray &text);
};

} // namespace tomekeeper
