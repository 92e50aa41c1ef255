/*
 * Works out what a friend's library screen lists and says, from records handed in by the caller,
 * and keeps no state of its own. Normalized titles tie the sources together: the borrowed books
 * and the sent requests are each reduced to a set of title keys, and displayBooks looks up every
 * book in both. The list itself passes through books, which drops records that are not live, then
 * sorted, then displayBooks, which keeps the order it is given. The texts and status rules work
 * from the same library, matched person and marks.
 */
#include "views/friends/friendlibraryrules.h"

#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/sortkeycache.h"
#include "models/textutils.h"
#include "views/common/datetext.h"
#include "views/common/theme.h"
#include "views/people/borrowerlistrules.h"

#include <algorithm>

namespace tomekeeper {

QString FriendBookSortCases::rawValue(FriendBookSort sort)
{
    return sort == FriendBookSort::Author ? QStringLiteral("Author") : QStringLiteral("Title");
}

QString FriendAvailabilityFilterCases::rawValue(FriendAvailabilityFilter filter)
{
    switch (filter) {
    case FriendAvailabilityFilter::All:
        return QStringLiteral("All");
    case FriendAvailabilityFilter::Available:
        return QStringLiteral("Available");
    case FriendAvailabilityFilter::LentOut:
        return QStringLiteral("Was Lent Out");
    case FriendAvailabilityFilter::BorrowedByMe:
        return QStringLiteral("In Borrowed by Me");
    }
    // Reached only by a value outside the four options. With no default case, a compiler can warn
    // when a new option lacks its label.
    return {};
}

QString FriendLibraryRules::titleKey(const QString &text)
{
    return TextUtils::normalizedForMatching(text);
}

Borrower *FriendLibraryRules::matchingPerson(const FriendLibrary &library, const std::vector<Borrower *> &peopleByName)
{
    for (Borrower *person : peopleByName) {
        // A person who is not live is passed over even when the details match, so a later live
        // match can still be found.
        if (person->isLive() && library.belongsTo(person->name(), person->contactInfo()))
            return person;
    }
    return nullptr;
}

QSet<QString> FriendLibraryRules::borrowedTitleKeys(const FriendLibrary &library,
                                                    const std::vector<BorrowedBook *> &borrowed)
{
    const QString owner = titleKey(library.name());
    QSet<QString> keys;
    for (const BorrowedBook *book : borrowed) {
        // Returning a book removes its key, and with it the mark. Keys hold only the title, so one
        // loan marks all books in this library with that title, and two loans of the same title
        // give one key.
        if (book->isLive() && !book->dateReturned() && titleKey(book->ownerName()) == owner)
            keys.insert(titleKey(book->title()));
    }
    return keys;
}

QSet<QString> FriendLibraryRules::requestedTitleKeys(const FriendLibrary &library, const QList<BorrowRequest> &sent)
{
    QSet<QString> keys;
    // This return also protects the loop below, which dereferences the account id without testing
    // it again.
    if (!library.cloudUserID())
        return keys;
    for (const BorrowRequest &request : sent) {
        // A request with any other status adds no key, so its book is unmarked and
        // offersAskToBorrow can offer it again.
        if (request.lenderID == *library.cloudUserID() && (request.status == QLatin1String(BorrowRequest::pending) ||
                                                           request.status == QLatin1String(BorrowRequest::accepted)))
            keys.insert(titleKey(request.bookTitle));
    }
    return keys;
}

std::vector<FriendBook *> FriendLibraryRules::books(const FriendLibrary &library)
{
    std::vector<FriendBook *> live;
    live.reserve(library.books().size());
    for (FriendBook *book : library.books()) {
        if (book->isLive())
            live.push_back(book);
    }
    return live;
}

std::vector<FriendBook *> FriendLibraryRules::sorted(std::vector<FriendBook *> books, FriendBookSort sort,
                                                     SortKeyCache &keys)
{
    // Sort keys made under different locales cannot be compared with each other, so stale ones
    // must go before the first key is fetched, and before pointers to keys are held.
    keys.forgetIfLocaleChanged();
    const auto field = [sort](const FriendBook *book) -> QString {
        return sort == FriendBookSort::Title ? book->title() : book->author().value_or(QString());
    };
    // Each text is collated once; the sort then compares keys.
    std::vector<std::pair<const QCollatorSortKey *, FriendBook *>> keyed;
    keyed.reserve(books.size());
    // These pointers refer to keys held by the cache, so a key must stay at its address while
    // later books add theirs.
    for (FriendBook *book : books)
        keyed.emplace_back(&keys.key(field(book)), book);
    // Books with equal keys keep their incoming order. Sorted by author, for instance, all books
    // without an author share the empty text and stay in the order they came in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        books[i] = keyed[i].second;
    return books;
}

std::vector<FriendDisplayBook> FriendLibraryRules::displayBooks(const std::vector<FriendBook *> &books,
                                                                const QSet<QString> &borrowedKeys,
                                                                const QSet<QString> &requestedKeys,
                                                                FriendAvailabilityFilter filter,
                                                                const QString &searchText)
{
    std::vector<FriendDisplayBook> shown;
    shown.reserve(books.size());
    for (FriendBook *book : books) {
        FriendDisplayBook entry{book, false, false};
        // With both sets empty no mark can be set, so the title is not normalized at all.
        if (!borrowedKeys.isEmpty() || !requestedKeys.isEmpty()) {
            const QString key = titleKey(book->title());
            entry.borrowed = borrowedKeys.contains(key);
            // Borrowed wins: a title found in both sets ends as borrowed true, requested false,
            // which keeps the two marks exclusive.
            entry.requested = !entry.borrowed && requestedKeys.contains(key);
        }
        // Inside this switch, continue drops the book and moves on to the next one, while break
        // only leaves the switch and goes on to the search test.
        switch (filter) {
        case FriendAvailabilityFilter::All:
            break;
        case FriendAvailabilityFilter::Available:
            // A book the user holds is not listed as available, even if the friend shared it as
            // such.
            if (!book->wasAvailable() || entry.borrowed)
                continue;
            break;
        case FriendAvailabilityFilter::LentOut:
            // Only the shared availability counts here, so a borrowed book that was unavailable
            // appears under this filter as well as under BorrowedByMe.
            if (book->wasAvailable())
                continue;
            break;
        case FriendAvailabilityFilter::BorrowedByMe:
            if (!entry.borrowed)
                continue;
            break;
        }
        // A match in either the title or the author is enough. The author is tested for presence
        // before it is read, so a book without one is judged by its title alone.
        if (!searchText.isEmpty() && !TextUtils::localizedCaseInsensitiveContains(book->title(), searchText) &&
            !(book->author() && TextUtils::localizedCaseInsensitiveContains(*book->author(), searchText)))
            continue;
        shown.push_back(entry);
    }
    return shown;
}

QString FriendLibraryRules::navigationTitle(const FriendLibrary &library)
{
    // The count covers all live books, whatever filter or search is active: twelve live books give
    // "(12)" even if three are listed.
    return library.name() + QStringLiteral("'s Library (") + QString::number(books(library).size()) + QLatin1Char(')');
}

QString FriendLibraryRules::searchPrompt(const FriendLibrary &library)
{
    return QStringLiteral("Search ") + library.name() + QStringLiteral("'s books");
}

QString FriendLibraryRules::contactLine(const FriendLibrary &library, const Borrower *person)
{
    const std::optional<QString> contact = ownerContact(library, person);
    if (!contact || contact->isEmpty())
        return QStringLiteral("No contact details saved");
    return *contact;
}

std::optional<QString> FriendLibraryRules::borrowingLine(const Borrower *person)
{
    if (!person)
        return std::nullopt;
    const std::optional<QString> titles = BorrowerListRules::titlesOut(*person);
    if (!titles)
        return std::nullopt;
    return QStringLiteral("Currently borrowing: ") + *titles;
}

QString FriendLibraryRules::sharedSentence(const FriendLibrary &library)
{
    return QStringLiteral("As ") + library.name() + QStringLiteral(" shared it on ") +
           DateText::longDate(library.exportDate()) + QStringLiteral(" — things may have moved since.");
}

QString FriendLibraryRules::noEmailNote()
{
    return QStringLiteral("No email came with this file, so “Ask to Borrow” is unavailable — just ask them in person!");
}

bool FriendLibraryRules::offersAskToBorrow(const FriendLibrary &library, const FriendDisplayBook &book)
{
    // Only the presence of an e-mail is tested, not its text. The borrowed mark plays no part
    // here; rowOffersBorrow looks at that one.
    return library.email().has_value() && !book.requested;
}

// The first match decides, so a requested book that was also lent out reads "Requested". Without a
// text there is no status to show, and the colour merely fills the struct.
FriendLibraryRules::Status FriendLibraryRules::gridStatus(const FriendDisplayBook &book)
{
    if (book.borrowed)
        return {QStringLiteral("In Borrowed by Me"), Theme::systemGreen()};
    if (book.requested)
        return {QStringLiteral("Requested"), Theme::amber()};
    if (!book.book->wasAvailable())
        return {QStringLiteral("Was lent out"), Theme::systemOrange()};
    return {std::nullopt, Theme::systemOrange()};
}

QString FriendLibraryRules::ownerName(const FriendLibrary &library, const Borrower *person)
{
    // The two names can differ when the person was matched by e-mail, and then the person's own
    // name is used.
    return person ? person->name() : library.name();
}

std::optional<QString> FriendLibraryRules::ownerContact(const FriendLibrary &library, const Borrower *person)
{
    // A contact that is set but empty still counts, so the library's e-mail is not used and
    // contactLine shows its placeholder.
    if (person && person->contactInfo())
        return person->contactInfo();
    return library.email();
}

} // namespace tomekeeper
