#pragma once

#include "models/borrowedbook.h"
#include "views/common/cardcolumns.h"

#include <QRect>
#include <QStyledItemDelegate>

#include <functional>

namespace tomekeeper {

class CoverImageCache;
class Preferences;

// Draws the rows of the Borrowed by Me list: section headings, and the cards with their cover, texts,
// copies and dates, and the "Delete" and "I Returned It" buttons. Clicks on a button or on the rest of the
// card come out as the three request signals. The keyboard reaches the same actions through the screen.
class BorrowedCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int outerPadding = 16;
    static constexpr int minimumCardWidth = CardColumns::minimumWidth;
    static constexpr int maximumCardWidth = CardColumns::maximumWidth;
    static constexpr int cardHeight = 158;
    static constexpr int rowSpacing = 14;
    static constexpr int columnSpacing = CardColumns::spacing;
    static constexpr int headingHeight = 34;
    // Each cell keeps half the column spacing on either side; the list's side margins make up the rest
    // of the outer padding.
    static constexpr int sideMargin = outerPadding - columnSpacing / 2;
    static constexpr qreal cornerRadius = 15;

    // Whether a record's return button may be pressed; a shared return in flight disables the others.
    using ReturnEnabled = std::function<bool(const BorrowedBook &)>;

    // Whether the record's shared return is in flight: a small progress indicator then precedes its button.
    using Marking = std::function<bool(const BorrowedBook &)>;

    BorrowedCardDelegate(Preferences &preferences, CoverImageCache &covers, ReturnEnabled returnEnabled,
                         Marking marking, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The width of a card's cell in a list whose viewport is this wide: as many columns of 330 to 520 as
    // fit, side by side; one column stays at its widest, aligned to the leading edge.
    static int cellWidth(int viewportWidth);

    // Where the parts of a card lie within its cell.
    static QRect cardRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);
    static QRect returnButtonRect(const QRect &row);
    static QRect progressRect(const QRect &row);

signals:
    void detailsRequested(tomekeeper::BorrowedBook *book);
    void returnRequested(tomekeeper::BorrowedBook *book);
    void deleteRequested(tomekeeper::BorrowedBook *book);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    Preferences &m_preferences;
    CoverImageCache &m_covers;
    ReturnEnabled m_returnEnabled;
    Marking m_marking;
};

} // namespace tomekeeper
