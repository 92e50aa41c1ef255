#pragma once

#include "views/allbooks/bookstatus.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace tomekeeper {

class Book;
class CoverImageCache;

// Draws a book as All Books lists it: cover, title with its copies, author, genre and location, tags, the
// lending status and the Lend capsule. In the select mode a check mark stands before the row instead of
// the capsule.
class BookRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using BookAt = std::function<Book *(const QModelIndex &)>;
    // Absent: no check column; else whether the book is checked.
    using CheckState = std::function<std::optional<bool>(const Book &)>;

    static constexpr qreal coverWidth = 34;
    static constexpr qreal coverHeight = 50;

    BookRowDelegate(CoverImageCache &covers, BookAt bookAt, QObject *parent = nullptr);

    void setCheckState(CheckState checkState) { m_checkState = std::move(checkState); }
    // Lending is not available yet: the capsule is drawn disabled.
    void setLendEnabled(bool enabled) { m_lendEnabled = enabled; }

    static QColor toneColor(BookStatus::Tone tone, const QPalette &palette);
    // Where the Lend capsule of a row sits, and its label.
    static QRect lendButtonRect(const QRect &row);
    static QString lendButtonText();
    // Every text the row shows, in reading order, for screen readers.
    static QString visibleText(const Book &book);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    CoverImageCache &m_covers;
    BookAt m_bookAt;
    CheckState m_checkState;
    bool m_lendEnabled = false;
};

} // namespace tomekeeper
