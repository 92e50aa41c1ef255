#pragma once

#include "models/sortkeycache.h"
#include "store/livequery.h"
#include "views/allbooks/booksort.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace tomekeeper {

class Book;
class Preferences;

// What All Books shows: the owned books narrowed by genre, location, availability and search, in the
// chosen order. Re-derived whenever a book, one of its loans or a filter changes.
class InventoryQuery : public LiveQueryBase {
    Q_OBJECT

public:
    InventoryQuery(ModelContext &context, Preferences &preferences, QObject *parent = nullptr);
    ~InventoryQuery() override;

    Book *at(qsizetype index) const;
    // Every owned book, whatever the filters: the count in the screen's title.
    qsizetype ownedCount() const { return m_ownedCount; }
    // The distinct trimmed genres and locations of the owned books, in plain text order.
    QStringList genres() const;
    QStringList locations() const;

    const QString &searchText() const { return m_searchText; }
    const std::optional<QString> &selectedGenre() const { return m_genre; }
    const std::optional<QString> &selectedLocation() const { return m_location; }
    AvailabilityFilter availability() const { return m_availability; }
    BookSort sortOrder() const;

    void setSearchText(const QString &text);
    void setSelectedGenre(const std::optional<QString> &genre);
    void setSelectedLocation(const std::optional<QString> &location);
    void setAvailability(AvailabilityFilter availability);
    // Remembered under "bookSort".
    void setSortOrder(BookSort sort);

    // The latest lend date among all the book's loans, returned ones included; the distant past when never lent.
    static QDateTime mostRecentLoanDate(const Book &book);

protected:
    std::vector<Record *> evaluate() const override;

private:
    std::vector<Book *> ownedBooks(bool inTitleOrder) const;
    bool matchesSearch(const Book &book) const;
    // Each owned book, in title order, with the fields the search looks at in one text, so a keystroke
    // reads one text per book. Rebuilt after a book or one of those fields changes.
    const std::vector<std::pair<Book *, QString>> &searchableTexts(const std::vector<Book *> &owned) const;

    Preferences &m_preferences;
    QString m_searchText;
    std::optional<QString> m_genre;
    std::optional<QString> m_location;
    AvailabilityFilter m_availability = AvailabilityFilter::All;
    mutable SortKeyCache m_keys;
    mutable qsizetype m_ownedCount = 0;
    mutable std::vector<std::pair<Book *, QString>> m_searchable;
    mutable bool m_searchableValid = false;
    int m_observer = 0;
};

} // namespace tomekeeper
