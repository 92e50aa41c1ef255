/*
 * Turns the text typed for a new book into an insert in the model context. Callers fill the public
 * fields, ask canAdd and previewLine what to show, then call beginAdd and, once it returns true,
 * finishAdd. Saving is left to the caller.
 */
#include "views/allbooks/addbookform.h"

#include "models/book.h"
#include "models/saturating.h"
#include "models/textutils.h"

namespace tomekeeper {

bool AddBookForm::canAdd() const
{
    return !TextUtils::trimmedWhitespaceAndNewlines(title).isEmpty();
}

std::optional<QString> AddBookForm::previewLine() const
{
    if (isSearching)
        return QStringLiteral("Searching Open Library...");
    if (match || TextUtils::trimmedWhitespaceAndNewlines(title).size() < 3)
        return std::nullopt;
    return QStringLiteral("No match found yet — the book will be added exactly as typed.");
}

bool AddBookForm::beginAdd()
{
    if (!canAdd() || m_isAdding)
        return false;
    // The flag is not cleared anywhere in this class, so one form object lets a single add
    // through.
    m_isAdding = true;
    return true;
}

Book *AddBookForm::finishAdd(ModelContext &context) const
{
    const QString typedTitle = TextUtils::trimmedWhitespaceAndNewlines(title);
    const auto typedAuthor = TextUtils::absentIfEmpty(TextUtils::trimmedWhitespaceAndNewlines(author));
    const auto typedGenre = TextUtils::absentIfEmpty(TextUtils::trimmedWhitespaceAndNewlines(genre));
    const auto typedLocation = TextUtils::absentIfEmpty(TextUtils::trimmedWhitespaceAndNewlines(location));
    const auto typedTags = TextUtils::absentIfEmpty(TextUtils::trimmedWhitespaceAndNewlines(tags));

    Book *book = nullptr;
    if (match && useMatch) {
        // A match taken over supplies the title and the cover. Its author wins over the typed one,
        // while a typed genre wins over the match's.
        book = Book::insertOrIncrement(context, match->title,
                                       {.author = match->author ? match->author : typedAuthor,
                                        .genre = typedGenre ? typedGenre : match->genre,
                                        .coverImageData = matchCover,
                                        .location = typedLocation,
                                        .tags = typedTags});
    } else {
        book = Book::insertOrIncrement(
            context, typedTitle,
            {.author = typedAuthor, .genre = typedGenre, .location = typedLocation, .tags = typedTags});
    }
    const int copies = std::clamp(quantity, minimumCopies, maximumCopies);
    // The insert above accounts for one copy, so a quantity of 3 adds 2 more. The sum saturates
    // instead of overflowing.
    if (copies >= 2)
        book->setQuantity(saturatingAdd(book->quantity(), copies - 1));
    return book;
}

} // namespace tomekeeper
