#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tomekeeper {

class Book;
class ModelContext;

// A found title the user may take over; nothing in the program performs a lookup yet, so the form's
// match always stays empty and books are added exactly as typed.
struct BookLookupResult {
    QString title;
    std::optional<QString> author;
    std::optional<qint64> coverID;
    std::optional<QString> genre;
    std::optional<QString> isbn10;
};

// The rules of the Add Book sheet: what may be added, the line under the form, and the add itself.
class AddBookForm {
public:
    static constexpr int minimumCopies = 1;
    static constexpr int maximumCopies = 99;

    QString title;
    QString author;
    QString genre;
    QString location;
    QString tags;
    int quantity = 1;
    std::optional<BookLookupResult> match;
    std::optional<QByteArray> matchCover;
    bool useMatch = true;
    bool isSearching = false;

    bool isAdding() const { return m_isAdding; }
    bool canAdd() const;
    // The text under the form: absent while the trimmed title is shorter than three characters.
    std::optional<QString> previewLine() const;

    // Marks the add as started; false when the title is blank or an add is already under way.
    bool beginAdd();
    // Adds the copies through the duplicate rule and returns the book that received them. Never saves.
    Book *finishAdd(ModelContext &context) const;

private:
    bool m_isAdding = false;
};

} // namespace tomekeeper
