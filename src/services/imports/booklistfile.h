#pragma once

#include "services/imports/documentimporterror.h"
#include "services/imports/libraryshareservice.h"
#include "services/imports/parsedbookentry.h"

#include <QString>

#include <variant>
#include <vector>

namespace tomekeeper {

// What a chosen or dropped book-list file holds: the program's own library file, a plain book list, or why
// it could not be read. Runs on whatever thread calls it and touches no records.
class BookListFile {
public:
    BookListFile() = delete;

    using Contents =
        std::variant<LibraryShareService::ParsedLibrary, std::vector<ParsedBookEntry>, DocumentImportError>;
    // A ".txt" file (in any case) is tried as a library file first; any other file, or a text file that is not
    // one (or not even UTF-8), is read as a book list without a word.
    static Contents read(const QString &path);
};

} // namespace tomekeeper
