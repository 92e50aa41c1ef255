#include "views/allbooks/addbookform.h"

#include "models/book.h"
#include "models/saturating.h"
#include "models/textutils.h"

namespace tomekeeper {

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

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
    m_isAdding = true;
    return true;
}

Book *AddBookForm::finishAdd(ModelContext &context) const
{
    const QString typedTitle = TextUtils::trimmedWhitespaceAndNewlines(title);
    const auto typedAuthor = nonEmpty(TextUtils::trimmedWhitespaceAndNewlines(author));
    const auto typedGenre = nonEmpty(TextUtils::trimmedWhitespaceAndNewlines(genre));
    const auto typedLocation = nonEmpty(TextUtils::trimmedWhitespaceAndNewlines(location));
    const auto typedTags = nonEmpty(TextUtils::trimmedWhitespaceAndNewlines(tags));

    Book *book = nullptr;
    if (match && useMatch) {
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
    if (copies >= 2)
        book->setQuantity(saturatingAdd(book->quantity(), copies - 1));
    return book;
}

} // namespace tomekeeper
