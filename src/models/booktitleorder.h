#pragma once

#include "store/modelcontext.h"

#include <QCollatorSortKey>
#include <QHash>
#include <QString>

#include <thread>
#include <utility>
#include <vector>

namespace tomekeeper {

class Book;

// The owned books in the user's title order (localized, case ignored; equal titles keep fetch order),
// shared by every screen of one context, so opening All Books again does not sort the library again. Kept
// until a book is added, deleted, renamed or moved to or from the wishlist, or the locale changes; the
// titles' sort keys outlive that, so a rename costs one key and a sort.
class BookTitleOrder : public ContextAttachment {
public:
    explicit BookTitleOrder(ModelContext &context);
    ~BookTitleOrder() override;

    const std::vector<Book *> &ownedBooks();
    // Starts making the sort keys of the owned books' titles and their order on other threads (which only
    // read copies of the titles), so the first ownedBooks() (All Books' first frame) finds them ready; it
    // waits for what is still being made, and sorts afresh if a title changed meanwhile.
    void prepareInBackground();

private:
    using Keys = std::vector<std::pair<QString, QCollatorSortKey>>;
    static Keys makeKeys(const QStringList &titles);
    QStringList missingTitles(const std::vector<Book *> &books) const;
    void takePreparedKeys();

    ModelContext &m_context;
    int m_observer = 0;
    bool m_valid = false;
    QString m_locale;
    std::vector<Book *> m_order;
    QHash<QString, QCollatorSortKey> m_keys;
    std::thread m_preparing;
    QString m_preparedLocale;
    Keys m_prepared;
    std::vector<Book *> m_preparedOrder;
    bool m_changedSincePreparing = false;
};

} // namespace tomekeeper
