/*
 * Finds the owned book that matches a title and author by hashing books under their title's words
 * and comparing only the group that shares them. The groups are built by one fetch at the first
 * lookup that needs them, and again after a reset; in between, record events from the context move
 * single books in and out. m_groups and m_keys must change together, because m_keys tells which
 * group a book was filed in.
 */
#include "models/booktitleindex.h"

#include "models/book.h"
#include "models/textutils.h"

namespace tomekeeper {

namespace {

QString groupKey(const QStringList &words)
{
    // The separator keeps word boundaries in the key, so the words "ab", "c" and "a", "bc" give
    // different keys.
    return words.join(QChar(0x1f));
}

bool byFetchOrder(const Book *a, const Book *b)
{
    return a->persistentID() < b->persistentID();
}

} // namespace

BookTitleIndex::BookTitleIndex(ModelContext &context)
    : m_context(context)
{
    m_observer = context.addObserver([this](const RecordEvent &event) { handle(event); });
}

BookTitleIndex::~BookTitleIndex()
{
    m_context.removeObserver(m_observer);
}

void BookTitleIndex::handle(const RecordEvent &event)
{
    // This comes before any use of event.record. Clearing the flag is enough, because the next
    // lookup empties both hashes before reading them.
    if (event.kind == RecordEvent::Kind::Reset) {
        m_valid = false;
        return;
    }
    // While the index is invalid events can be skipped, as the rebuild fetches every book anyway.
    // Comparing the entity's address is what makes the cast below hold.
    if (!m_valid || &event.record->entity() != &Book::entityDescription())
        return;
    Book *book = static_cast<Book *>(event.record);
    switch (event.kind) {
    case RecordEvent::Kind::Inserted:
        add(book);
        break;
    case RecordEvent::Kind::Deleted:
        drop(book);
        break;
    case RecordEvent::Kind::Changed:
        // Author changes need no refiling: lookups read the author from the book itself.
        if (event.property == Book::Title || event.property == Book::OnWishlist) {
            drop(book);
            add(book);
        }
        break;
    case RecordEvent::Kind::Reset:
        break;
    }
}

void BookTitleIndex::add(Book *book)
{
    if (book->onWishlist() || !book->isLive())
        return;
    const QStringList words = TextUtils::canonicalWords(book->title());
    if (words.isEmpty())
        return; // a title without words never matches
    const QString key = groupKey(words);
    auto &group = m_groups[key];
    // Inserting by persistentID keeps the group sorted: 5 goes between 3 and 9, even when that
    // book was renamed into the group long after the others.
    group.insert(std::upper_bound(group.begin(), group.end(), book, byFetchOrder), book);
    m_keys.insert(book, key);
}

void BookTitleIndex::drop(Book *book)
{
    // Goes by the remembered key, since a renamed book no longer yields the one it was filed
    // under. Books that were never filed, such as wishlist ones, end here.
    const auto it = m_keys.constFind(book);
    if (it == m_keys.constEnd())
        return;
    auto group = m_groups.find(*it);
    std::erase(*group, book);
    if (group->empty())
        m_groups.erase(group);
    m_keys.erase(it);
}

void BookTitleIndex::rebuildIfNeeded()
{
    if (m_valid)
        return;
    m_groups.clear();
    m_keys.clear();
    m_valid = true;
    for (Book *book : m_context.fetch<Book>())
        add(book);
}

Book *BookTitleIndex::firstOwnedMatch(const QString &title, const std::optional<QString> &author)
{
    if (!m_context.fetchesSucceed())
        return nullptr; // as a failed fetch: the title goes in as a new book
    const QStringList titleWords = TextUtils::canonicalWords(title);
    if (titleWords.isEmpty())
        return nullptr;
    rebuildIfNeeded();
    const auto group = m_groups.constFind(groupKey(titleWords));
    if (group == m_groups.constEnd())
        return nullptr;
    const QStringList authorWords = TextUtils::canonicalWords(author);
    // Sharing the title's words only makes a book a candidate; the author can still rule it out.
    for (Book *candidate : *group) {
        if (TextUtils::isSameTitle(titleWords, authorWords, TextUtils::canonicalWords(candidate->title()),
                                   TextUtils::canonicalWords(candidate->author())))
            return candidate;
    }
    return nullptr;
}

} // namespace tomekeeper
