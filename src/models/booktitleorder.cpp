/*
 * Sorts the owned books by title and keeps both the order and the collation keys it was made from.
 * A background thread can make both ahead of time in m_prepared and m_preparedOrder; ownedBooks()
 * joins that thread and moves the results into m_keys and m_order on the caller's thread. Until
 * that join the two prepared members belong to the background thread, so nothing else may touch
 * them. Title events make the order invalid but leave the keys, which depend only on the text and
 * the locale.
 */
#include "models/booktitleorder.h"

#include "models/book.h"
#include "models/textutils.h"

#include <QLocale>

#include <algorithm>
#include <thread>

namespace tomekeeper {

namespace {

// Below this many new titles one thread is quicker than starting others.
constexpr size_t parallelThreshold = 2'000;

} // namespace

BookTitleOrder::BookTitleOrder(ModelContext &context)
    : m_context(context)
{
    // Two flags are needed: m_valid covers the order in use, m_changedSincePreparing the one a
    // background thread may still be making from older titles.
    m_observer = context.addObserver([this](const RecordEvent &event) {
        if (Book::changesOwnedTitles(event)) {
            m_valid = false;
            m_changedSincePreparing = true;
        }
    });
}

BookTitleOrder::~BookTitleOrder()
{
    // The thread writes to members through this, and destroying a std::thread that is still
    // joinable ends the program.
    if (m_preparing.joinable())
        m_preparing.join();
    m_context.removeObserver(m_observer);
}

void BookTitleOrder::prepareInBackground()
{
    // A finished thread stays joinable until it is joined, so a second call does nothing while
    // earlier results wait to be taken.
    if (m_preparing.joinable() || m_valid || !m_context.fetchesSucceed())
        return;
    m_preparedLocale = QLocale().name();
    m_changedSincePreparing = false;
    // Fetching and reading titles happen here, before the thread starts. The thread only moves the
    // Book pointers about and never reads through them.
    std::vector<Book *> books = m_context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    QStringList titles;
    titles.reserve(qsizetype(books.size()));
    for (const Book *book : books)
        titles << book->title();
    m_preparing = std::thread([this, books = std::move(books), titles = std::move(titles)] {
        QStringList distinct = titles;
        distinct.removeDuplicates();
        m_prepared = makeKeys(distinct);
        // The pointers into m_prepared hold because that vector is not changed again until after
        // the join.
        QHash<QString, const QCollatorSortKey *> keyOf;
        keyOf.reserve(qsizetype(m_prepared.size()));
        for (const auto &[title, key] : m_prepared)
            keyOf.insert(title, &key);
        std::vector<std::pair<const QCollatorSortKey *, Book *>> keyed;
        keyed.reserve(books.size());
        for (size_t i = 0; i < books.size(); ++i)
            keyed.emplace_back(keyOf.value(titles[qsizetype(i)]), books[i]);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
        m_preparedOrder.reserve(keyed.size());
        for (const auto &[key, book] : keyed)
            m_preparedOrder.push_back(book);
    });
}

void BookTitleOrder::takePreparedKeys()
{
    if (!m_preparing.joinable())
        return;
    m_preparing.join();
    // Keys follow the locale they were made in; the order holds while no title changed.
    if (m_preparedLocale == m_locale) {
        for (auto &[title, key] : m_prepared)
            m_keys.insert(title, std::move(key));
        // Prepared keys are worth keeping even after a rename, since each belongs to a text, but
        // the prepared order may then be wrong or name a deleted book. It is taken only when no
        // title event came in between.
        if (!m_changedSincePreparing && !m_valid) {
            m_order = std::move(m_preparedOrder);
            m_valid = true;
        }
    }
    m_prepared.clear();
    m_preparedOrder.clear();
}

const std::vector<Book *> &BookTitleOrder::ownedBooks()
{
    const QString locale = QLocale().name();
    // Must run before takePreparedKeys(), which compares the prepared locale with m_locale. On the
    // first call m_locale is still unset.
    if (locale != m_locale) {
        m_keys.clear();
        m_locale = locale;
        m_valid = false;
    }
    takePreparedKeys();
    if (m_valid)
        return m_order;

    std::vector<Book *> books = m_context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}});
    // Keys of titles long gone are let go once they outnumber the books.
    if (m_keys.size() > 2 * qsizetype(books.size()) + 1'000)
        m_keys.clear();
    // Fills every gap, so the lookups below always find a key. With 500 books the limit above is 2
    // * 500 + 1,000 = 2,000 keys; at 2,001 the cache is emptied and every title gets a new key
    // here.
    for (auto &[title, key] : makeKeys(missingTitles(books)))
        m_keys.insert(title, std::move(key));
    // Sorting pairs avoids a key lookup in every comparison.
    std::vector<std::pair<const QCollatorSortKey *, Book *>> keyed;
    keyed.reserve(books.size());
    // The pairs point into m_keys, so nothing may be inserted there until the sort is done.
    for (Book *book : books)
        keyed.emplace_back(&*m_keys.constFind(book->title()), book);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
    m_order.clear();
    m_order.reserve(keyed.size());
    for (const auto &[key, book] : keyed)
        m_order.push_back(book);
    m_valid = true;
    return m_order;
}

QStringList BookTitleOrder::missingTitles(const std::vector<Book *> &books) const
{
    QStringList missing;
    for (const Book *book : books) {
        if (!m_keys.contains(book->title()))
            missing << book->title();
    }
    missing.removeDuplicates();
    return missing;
}

BookTitleOrder::Keys BookTitleOrder::makeKeys(const QStringList &titles)
{
    // Making a key is the dear part of the first sort; every thread has its own collator.
    std::vector<std::optional<QCollatorSortKey>> keys(size_t(titles.size()));
    // Threads share the vector without a lock because its size is fixed and each writes only its
    // own range of elements.
    const auto work = [&](size_t from, size_t to) {
        const TextUtils::SortKeyMaker key;
        for (size_t i = from; i < to; ++i)
            keys[i] = key(titles[qsizetype(i)]);
    };
    const size_t count = keys.size();
    // hardware_concurrency() may return 0 when the number is unknown; the clamp turns that into
    // one thread.
    const size_t threads =
        count < parallelThreshold ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    if (threads == 1) {
        work(0, count);
    } else {
        std::vector<std::thread> workers;
        // Rounded up so that no title is left over: 2,001 titles on 8 threads give chunks of 251,
        // seven for workers and the first for the calling thread, with 244 titles in the last.
        const size_t chunk = (count + threads - 1) / threads;
        for (size_t from = chunk; from < count; from += chunk)
            workers.emplace_back(work, from, std::min(count, from + chunk));
        work(0, std::min(count, chunk));
        // The workers use local variables by reference, so all must finish before this method goes
        // on.
        for (std::thread &worker : workers)
            worker.join();
    }
    Keys made;
    made.reserve(count);
    for (size_t i = 0; i < count; ++i)
        made.emplace_back(titles[qsizetype(i)], std::move(*keys[i]));
    return made;
}

} // namespace tomekeeper
