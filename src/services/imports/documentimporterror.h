#pragma once

#include <QString>

namespace tomekeeper {

// Why a book list gave no entries. The first three are the import's own; the last two report a plain-text
// list that could not be read from disk or is not UTF-8 text.
enum class DocumentImportError {
    UnsupportedFormat,
    Unreadable,
    Empty,
    TextFileUnreadable,
    TextFileNotUtf8,
};

// The sentence shown to the user.
QString documentImportErrorMessage(DocumentImportError error);

} // namespace tomekeeper
