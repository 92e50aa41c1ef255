#pragma once

#include "services/imports/parsedbookentry.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

class Book;
class Preferences;

// The plain-text library file in which the user hands their list of books to a friend, and in which a
// friend's list comes back: a header with the owner and the library's identifier, then one line per book.
class LibraryShareService {
public:
    LibraryShareService() = delete;

    // A library file as read.
    struct ParsedLibrary {
        struct BookEntry {
            QString title;                 // never empty
            std::optional<QString> author; // never empty when present
            bool available = true;         // false when the line ended in " (lent out)"
        };

        QUuid libraryID;                   // a new one when the file names none
        QString ownerName;                 // "A Friend" when the file names none
        std::optional<QString> ownerEmail; // an "Email:" line with nothing after it gives ""
        QDateTime exportDate;              // the moment of reading when the file gives no readable date
        std::vector<BookEntry> books;      // in file order, never empty

        // The books as a book list to import: in file order, each author normalised.
        std::vector<ParsedBookEntry> bookEntries() const;
    };

    enum class ParseError { NotALibraryFile };

    // The own library's identifier, drawn and stored on first use, the same ever after.
    static QUuid myLibraryID(Preferences &preferences);
    // The name the file is shared under; never empty.
    static QString myOwnerName(const Preferences &preferences);

    // The whole file for the given books, sorted by title; every line ends in LF.
    static QString exportText(const std::vector<Book *> &books, Preferences &preferences);

    // Absent when the text is not a library file: the caller then reads it as a plain book list. CR LF line
    // ends and a leading byte-order mark read the same as plain LF text.
    static std::optional<ParsedLibrary> parse(const QString &text, ParseError *error = nullptr);
};

} // namespace tomekeeper
