#pragma once

#include "store/modelcontext.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tomekeeper {

class Book;

// Owned books grouped by the canonical words of their titles, so adding a title finds its duplicate
// without comparing it with every book. Within a group books keep fetch order, so the first match is
// the one a plain scan of the library would find. Kept in step with every insert, delete and change.
class BookTitleIndex : public ContextAttachment {
public:
    explicit BookTitleIndex(ModelContext &context);
    ~BookTitleIndex() override;

    // The first owned book, in fetch order, that is the same book as the title and author.
    Book *firstOwnedMatch(const QString &title, const std::optional<QString> &author);

private:
    void handle(const RecordEvent &event);
    void add(Book *book);
    void drop(Book *book);
    void rebuildIfNeeded();

    ModelContext &m_context;
    int m_observer = 0;
    bool m_valid = false;
    QHash<QString, std::vector<Book *>> m_groups;
    QHash<const Book *, QString> m_keys;
};

} // namespace tomekeeper
