/*
 * Maps each reason a book-list import can fail to a full sentence for the user.
 */
#include "services/imports/documentimporterror.h"

namespace tomekeeper {

QString documentImportErrorMessage(DocumentImportError error)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a newly added one. The empty string after the switch covers a value that is none of them.
    switch (error) {
    case DocumentImportError::UnsupportedFormat:
        return QStringLiteral("That file type isn't supported. Try a Word document (.docx), an Excel spreadsheet "
                              "(.xlsx), or a plain text list.");
    case DocumentImportError::Unreadable:
        return QStringLiteral("Couldn't read that file — it may be corrupted, password-protected, or not actually a "
                              "Word/Excel document.");
    case DocumentImportError::Empty:
        return QStringLiteral("No book titles were found in that file.");
    case DocumentImportError::TextFileUnreadable:
        return QStringLiteral("That text file couldn't be opened.");
    case DocumentImportError::TextFileNotUtf8:
        return QStringLiteral("That text file couldn't be read as UTF-8 text.");
    }
    return QString();
}

} // namespace tomekeeper
