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

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_map>

namespace tomekeeper {

namespace {

// The (title, author) pairs an import compares entries with. A million-row list must not cost a copy of
// its words, so a pair is kept as where its texts are (a number the caller hands out and can read them back
// by) and hashes of its canonical words; the words are worked out again only when two hashes meet. Pairs are
// grouped by title, and a title's authors are looked up by hash once it has more than a few, so that one
// title listed with thousands of authors is not compared with each of them.
class ComparisonList {
public:
    struct Words {
        QStringList title;
        QStringList sortedAuthor;
    };
    struct Texts {
        const QString &title;
        const std::optional<QString> &author;
    };
    using TextsOf = std::function<Texts(quint32 source)>;

    explicit ComparisonList(TextsOf textsOf)
        : m_textsOf(std::move(textsOf))
    {
    }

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
        const auto group = groupOf(entry.title);
        if (!group)
            return false;
        const Group &found = m_groups[*group];
        if (entry.sortedAuthor.isEmpty() || found.hasAuthorless)
            return true;
        const size_t hash = qHash(entry.sortedAuthor);
        const auto sameAuthor = [&](quint32 pair) {
            if (m_pairs[pair].authorHash != hash)
                return false;
            const Texts texts = m_textsOf(m_pairs[pair].source);
            return wordsOf(texts.title, texts.author).sortedAuthor == entry.sortedAuthor;
        };
        if (found.authorsByHash) {
            const auto [first, last] = found.authorsByHash->equal_range(hash);
            return std::any_of(first, last, [&](const auto &item) { return sameAuthor(item.second); });
        }
        for (quint32 pair = found.firstAuthored; pair != none; pair = m_pairs[pair].nextAuthored) {
            if (sameAuthor(pair))
                return true;
        }
        return false;
    }

    void add(quint32 source, const Words &words)
    {
        if (words.title.isEmpty())
            return;
        std::optional<quint32> group = groupOf(words.title);
        if (!group) {
            const auto [slot, isNew] = m_groupByTitleHash.try_emplace(qHash(words.title), quint32(m_groups.size()));
            group = quint32(m_groups.size());
            m_groups.emplace_back(source, isNew ? none : slot->second);
            slot->second = *group;
        }
        Group &into = m_groups[*group];
        if (words.sortedAuthor.isEmpty()) {
            into.hasAuthorless = true;
            return;
        }
        const quint32 pair = quint32(m_pairs.size());
        m_pairs.push_back({qHash(words.sortedAuthor), source, into.firstAuthored});
        into.firstAuthored = pair;
        if (into.authorsByHash) {
            into.authorsByHash->emplace(m_pairs.back().authorHash, pair);
        } else if (++into.authoredCount > authorsListedInLine) {
            into.authorsByHash = std::make_unique<std::unordered_multimap<size_t, quint32>>();
            for (quint32 p = into.firstAuthored; p != none; p = m_pairs[p].nextAuthored)
                into.authorsByHash->emplace(m_pairs[p].authorHash, p);
        }
    }

private:
    static constexpr quint32 none = std::numeric_limits<quint32>::max();
    static constexpr int authorsListedInLine = 8;

    // One pair with an author.
    struct Pair {
        size_t authorHash;
        quint32 source;
        quint32 nextAuthored; // the title's pair with an author added before this one
    };
    struct Group {
        Group(quint32 first, quint32 next)
            : firstSource(first)
            , nextSameHash(next)
        {
        }
        quint32 firstSource;  // the pair that named the title first, to tell titles of one hash apart
        quint32 nextSameHash; // another title of the same hash
        quint32 firstAuthored = none;
        int authoredCount = 0;
        bool hasAuthorless = false;
        std::unique_ptr<std::unordered_multimap<size_t, quint32>> authorsByHash;
    };

    std::optional<quint32> groupOf(const QStringList &titleWords) const
    {
        const auto found = m_groupByTitleHash.find(qHash(titleWords));
        if (found == m_groupByTitleHash.end())
            return std::nullopt;
        for (quint32 group = found->second; group != none; group = m_groups[group].nextSameHash) {
            if (LibraryImportService::canonicalWords(m_textsOf(m_groups[group].firstSource).title) == titleWords)
                return group;
        }
        return std::nullopt;
    }

    TextsOf m_textsOf;
    std::vector<Pair> m_pairs;
    std::vector<Group> m_groups;
    std::unordered_map<size_t, quint32> m_groupByTitleHash;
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

struct LibraryImportService::ListInsertion::State {
    State(const std::vector<ParsedBookEntry> &list, ModelContext &into)
        : entries(list)
        , context(into)
    {
    }

    const std::vector<ParsedBookEntry> &entries;
    ModelContext &context;
    FriendLibrary *library = nullptr; // none: the own library
    std::vector<Book *> ownedBooks;
    std::vector<FriendBook *> friendBooks;
    size_t compared = 0;
    size_t stored = 0;
    // The books there first, then the entries.
    ComparisonList list{[this](quint32 source) -> ComparisonList::Texts {
        if (source >= seedCount())
            return {entries[source - seedCount()].title, entries[source - seedCount()].author};
        if (library)
            return {friendBooks[source]->title(), friendBooks[source]->author()};
        return {ownedBooks[source]->title(), ownedBooks[source]->author()};
    }};
    std::vector<Book *> createdBooks;
    std::vector<FriendBook *> createdFriendBooks;

    size_t seedCount() const { return library ? friendBooks.size() : ownedBooks.size(); }

    void compareNextSeed()
    {
        const ComparisonList::Texts texts =
            library ? ComparisonList::Texts{friendBooks[compared]->title(), friendBooks[compared]->author()}
                    : ComparisonList::Texts{ownedBooks[compared]->title(), ownedBooks[compared]->author()};
        list.add(quint32(compared), ComparisonList::wordsOf(texts.title, texts.author));
        ++compared;
    }

    void storeNextEntry()
    {
        const size_t index = stored++;
        if (library && !library->isLive()) {
            stored = entries.size(); // the library went while its list was being stored
            return;
        }
        const ParsedBookEntry &entry = entries[index];
        const auto words = ComparisonList::wordsOf(entry.title, entry.author);
        if (list.isDuplicate(words))
            return;
        if (library) {
            createdFriendBooks.push_back(insertFriendBook(*library, entry.title, entry.author, true, context));
        } else {
            auto book = std::make_unique<Book>(entry.title);
            book->setAuthor(entry.author);
            createdBooks.push_back(context.insert(std::move(book)));
        }
        list.add(quint32(seedCount() + index), words);
    }
};

LibraryImportService::ListInsertion::ListInsertion(std::unique_ptr<State> state)
    : m(std::move(state))
{
}

LibraryImportService::ListInsertion::ListInsertion(ListInsertion &&) noexcept = default;
LibraryImportService::ListInsertion &
LibraryImportService::ListInsertion::operator=(ListInsertion &&) noexcept = default;
LibraryImportService::ListInsertion::~ListInsertion() = default;

LibraryImportService::ListInsertion
LibraryImportService::ListInsertion::intoOwnLibrary(const std::vector<ParsedBookEntry> &entries, ModelContext &context)
{
    auto state = std::make_unique<State>(entries, context);
    state->ownedBooks = context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    return ListInsertion(std::move(state));
}

LibraryImportService::ListInsertion
LibraryImportService::ListInsertion::intoFriendLibrary(const std::vector<ParsedBookEntry> &entries,
                                                       FriendLibrary &library, ModelContext &context)
{
    auto state = std::make_unique<State>(entries, context);
    state->library = &library;
    state->friendBooks = library.books();
    return ListInsertion(std::move(state));
}

bool LibraryImportService::ListInsertion::step(size_t units)
{
    for (; units > 0 && m->compared < m->seedCount(); --units)
        m->compareNextSeed();
    for (; units > 0 && m->stored < m->entries.size(); --units)
        m->storeNextEntry();
    return isDone();
}

bool LibraryImportService::ListInsertion::isDone() const
{
    return m->compared == m->seedCount() && m->stored == m->entries.size();
}

size_t LibraryImportService::ListInsertion::done() const
{
    return m->compared + m->stored;
}

size_t LibraryImportService::ListInsertion::total() const
{
    return m->seedCount() + m->entries.size();
}

const std::vector<Book *> &LibraryImportService::ListInsertion::createdBooks() const
{
    return m->createdBooks;
}

const std::vector<FriendBook *> &LibraryImportService::ListInsertion::createdFriendBooks() const
{
    return m->createdFriendBooks;
}

std::vector<Book *> LibraryImportService::importIntoOwnLibrary(const std::vector<ParsedBookEntry> &entries,
                                                               ModelContext &context)
{
    ListInsertion insertion = ListInsertion::intoOwnLibrary(entries, context);
    insertion.step(insertion.total());
    return insertion.createdBooks();
}

std::vector<FriendBook *> LibraryImportService::insertFriendBooks(const std::vector<ParsedBookEntry> &entries,
                                                                  FriendLibrary &library, ModelContext &context)
{
    ListInsertion insertion = ListInsertion::intoFriendLibrary(entries, library, context);
    insertion.step(insertion.total());
    return insertion.createdFriendBooks();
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

FriendLibrary *LibraryImportService::replaceFriendLibrary(const QString &name, const std::optional<QString> &email,
                                                          ModelContext &context)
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
    return context.insert(
        std::make_unique<FriendLibrary>(QUuid::createUuid(), trimmedName, nonEmpty(trimmedEmail), now, now));
}

LibraryImportService::FriendLibraryImport
LibraryImportService::createFriendLibrary(const QString &name, const std::optional<QString> &email,
                                          const std::vector<ParsedBookEntry> &entries, ModelContext &context)
{
    FriendLibraryImport result;
    result.library = replaceFriendLibrary(name, email, context);
    result.books = insertFriendBooks(entries, *result.library, context);
    // The library keeps the trimmed name and e-mail (a blank one as none), which is what the person gets.
    result.addedToPeople = addFriendToPeople(result.library->name(), result.library->email(), context);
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
    ComparisonList compared([&parsed](quint32 source) -> ComparisonList::Texts {
        return {parsed.books[source].title, parsed.books[source].author};
    });
    for (quint32 index = 0; index < parsed.books.size(); ++index) {
        const auto &entry = parsed.books[index];
        const auto words = ComparisonList::wordsOf(entry.title, entry.author);
        if (compared.isDuplicate(words))
            continue;
        result.books.push_back(insertFriendBook(*result.library, entry.title, entry.author, entry.available, context));
        compared.add(index, words);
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
