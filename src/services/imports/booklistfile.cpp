/*
 * Tries a text file as a library file first and otherwise hands the path to the book-list import,
 * which opens the file afresh. A failure of the first try is dropped, so the error returned comes
 * from the import.
 */
#include "services/imports/booklistfile.h"

#include "services/imports/documentimportservice.h"

#include <QFileInfo>

namespace tomekeeper {

BookListFile::Contents BookListFile::read(const QString &path)
{
    if (QFileInfo(path).suffix().toLower() == QLatin1String("txt")) {
        if (const std::optional<QString> text = DocumentImportService::readTextFile(path)) {
            if (std::optional<LibraryShareService::ParsedLibrary> parsed = LibraryShareService::parse(*text))
                return std::move(*parsed);
        }
    }
    DocumentImportError error = DocumentImportError::Unreadable;
    std::optional<std::vector<ParsedBookEntry>> entries = DocumentImportService::extractBookEntries(path, &error);
    if (!entries)
        return error;
    return std::move(*entries);
}

} // namespace tomekeeper
