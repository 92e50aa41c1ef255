#include "services/imports/libraryimportservice.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "store/modelcontext.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>

namespace tomekeeper {

namespace {

// The (title, author) pairs an import compares entries with, grouped by title words so that a long list
// is not compared with every stored book, and by author within a title, so that one title listed with
// thousands of authors is not compared with each of them.
class ComparisonList {
public:
    struct Words {
        QStringList title;
        QStringList sortedAuthor;
    };

    static Words wordsOf(const QString &title, const std::optional<QString> &author)
    {
        Words words{LibraryImportService::canonicalWords(title), LibraryImportService::canonicalWords(author)};
        words.sortedAuthor.sort();
        return words;
    }

    // A known title matches when either side has no author, or when both name the same author words.
    bool isDuplicate(const Words &entry) const
    {
        if (entry.title.isEmpty())
            return false;
        const auto found = m_authorsByTitle.constFind(entry.title.join(u' '));
        if (found == m_authorsByTitle.constEnd())
            return false;
        return entry.sortedAuthor.isEmpty() || found->hasAuthorless || found->authors.contains(entry.sortedAuthor);
    }

    void add(const Words &pair)
    {
        if (pair.title.isEmpty())
            return;
        Authors &authors = m_authorsByTitle[pair.title.join(u' ')];
        if (pair.sortedAuthor.isEmpty())
            authors.hasAuthorless = true;
        else
            authors.authors.insert(pair.sortedAuthor);
    }

private:
    struct Authors {
        bool hasAuthorless = false;
        QSet<QStringList> authors;
    };
    QHash<QString, Authors> m_authorsByTitle;
};

bool equalsIgnoringCase(const QString &a, const QString &b)
{
    return TextUtils::localizedCaseInsensitiveCompare(a, b) == 0;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

FriendBook *insertFriendBook(FriendLibrary &library, const QString &title, const std::optional<QString> &author,
                             bool available, ModelContext &context)
{
    FriendBook *book = context.insert(std::make_unique<FriendBook>(title, author, available));
    book->setLibrary(&library);
    return book;
}

// Walks the items one event-loop turn per looked-up item, as a lookup that waits for an answer would. The
// lookup of this edition finds nothing, so nothing is stored. Stops if the context goes away meanwhile.
template <class T> struct LookupWalk {
    std::vector<T *> items;
    bool (*needsLookup)(const T &) = nullptr;
    std::function<void()> onDone;
    QPointer<ModelContext> context; // the records' owner, when they have one
    bool owned = false;
    size_t next = 0;
};

template <class T> void continueWalk(const std::shared_ptr<LookupWalk<T>> &walk)
{
    if (walk->owned && !walk->context)
        return; // the records went with their context
    while (walk->next < walk->items.size()) {
        const T &item = *walk->items[walk->next++];
        if (walk->needsLookup(item)) {
            QTimer::singleShot(0, QCoreApplication::instance(), [walk] { continueWalk(walk); });
            return;
        }
    }
    if (walk->onDone)
        walk->onDone();
}

template <class T>
void walkLookups(const std::vector<T *> &items, bool (*needsLookup)(const T &), std::function<void()> onDone)
{
    auto walk = std::make_shared<LookupWalk<T>>(LookupWalk<T>{items, needsLookup, std::move(onDone), {}, false, 0});
    walk->context = items.empty() ? nullptr : items.front()->modelContext();
    walk->owned = walk->context != nullptr;
    QTimer::singleShot(0, QCoreApplication::instance(), [walk] { continueWalk(walk); });
}

} // namespace

QStringList LibraryImportService::canonicalWords(const std::optional<QString> &text)
{
    return TextUtils::canonicalWords(text);
}

std::vector<Book *> LibraryImportService::importIntoOwnLibrary(const std::vector<ParsedBookEntry> &entries,
                                                               ModelContext &context)
{
    ComparisonList compared;
    for (const Book *book : context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}}))
        compared.add(ComparisonList::wordsOf(book->title(), book->author()));

    std::vector<Book *> created;
    for (const ParsedBookEntry &entry : entries) {
        const auto words = ComparisonList::wordsOf(entry.title, entry.author);
        if (compared.isDuplicate(words))
            continue;
        auto book = std::make_unique<Book>(entry.title);
        book->setAuthor(entry.author);
        created.push_back(context.insert(std::move(book)));
        compared.add(words);
    }
    return created;
}

std::vector<FriendBook *> LibraryImportService::insertFriendBooks(const std::vector<ParsedBookEntry> &entries,
                                                                  FriendLibrary &library, ModelContext &context)
{
    ComparisonList compared;
    for (const FriendBook *book : library.books())
        compared.add(ComparisonList::wordsOf(book->title(), book->author()));

    std::vector<FriendBook *> created;
    for (const ParsedBookEntry &entry : entries) {
        const auto words = ComparisonList::wordsOf(entry.title, entry.author);
        if (compared.isDuplicate(words))
            continue;
        created.push_back(insertFriendBook(library, entry.title, entry.author, true, context));
        compared.add(words);
    }
    return created;
}

bool LibraryImportService::addFriendToPeople(const QString &name, const std::optional<QString> &email,
                                             ModelContext &context)
{
    const QString trimmedName = TextUtils::trimmedWhitespaceAndNewlines(name);
    if (trimmedName.isEmpty())
        return false;
    const std::optional<QString> givenEmail = nonEmpty(email);
    for (Borrower *person : context.fetch<Borrower>()) {
        if (!equalsIgnoringCase(person->name(), trimmedName))
            continue;
        if (!nonEmpty(person->contactInfo()) && givenEmail)
            person->setContactInfo(givenEmail);
        return false;
    }
    context.insert(std::make_unique<Borrower>(trimmedName, givenEmail, DayCalendar::current().now()));
    return true;
}

LibraryImportService::FriendLibraryImport
LibraryImportService::createFriendLibrary(const QString &name, const std::optional<QString> &email,
                                          const std::vector<ParsedBookEntry> &entries, ModelContext &context)
{
    const QString trimmedName = TextUtils::trimmedWhitespaceAndNewlines(name);
    std::optional<QString> trimmedEmail;
    if (email)
        trimmedEmail = TextUtils::trimmedWhitespaceAndNewlines(*email);

    for (FriendLibrary *existing : context.fetch<FriendLibrary>()) {
        if (equalsIgnoringCase(existing->name(), trimmedName))
            context.remove(*existing);
    }
    const QDateTime now = DayCalendar::current().now();
    FriendLibraryImport result;
    result.library = context.insert(
        std::make_unique<FriendLibrary>(QUuid::createUuid(), trimmedName, nonEmpty(trimmedEmail), now, now));
    result.books = insertFriendBooks(entries, *result.library, context);
    result.addedToPeople = addFriendToPeople(trimmedName, trimmedEmail, context);
    return result;
}

LibraryImportService::FriendLibraryImport
LibraryImportService::importStructuredFriendLibrary(const LibraryShareService::ParsedLibrary &parsed,
                                                    ModelContext &context)
{
    for (FriendLibrary *existing : context.fetch<FriendLibrary>(
             {[&parsed](const FriendLibrary &l) { return l.id() == parsed.libraryID; }, {}, {}}))
        context.remove(*existing);

    FriendLibraryImport result;
    result.library = context.insert(std::make_unique<FriendLibrary>(
        parsed.libraryID, parsed.ownerName, parsed.ownerEmail, parsed.exportDate, DayCalendar::current().now()));
    ComparisonList compared;
    for (const auto &entry : parsed.books) {
        const auto words = ComparisonList::wordsOf(entry.title, entry.author);
        if (compared.isDuplicate(words))
            continue;
        result.books.push_back(insertFriendBook(*result.library, entry.title, entry.author, entry.available, context));
        compared.add(words);
    }
    result.addedToPeople = addFriendToPeople(parsed.ownerName, parsed.ownerEmail, context);
    return result;
}

void LibraryImportService::fetchOwnBookDetails(const std::vector<Book *> &books, std::function<void()> onDone)
{
    walkLookups<Book>(
        books, [](const Book &book) { return !book.hasCoverImageData(); }, std::move(onDone));
}

void LibraryImportService::fetchFriendBookCovers(const std::vector<FriendBook *> &books)
{
    walkLookups<FriendBook>(books, [](const FriendBook &) { return true; }, {});
}

void LibraryImportService::fetchBorrowedBookCovers(const std::vector<BorrowedBook *> &books)
{
    walkLookups<BorrowedBook>(books, [](const BorrowedBook &book) { return !book.hasCoverImageData(); }, {});
}

} // namespace tomekeeper
