#pragma once

#include "views/common/subtlebuttonstyle.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace tomekeeper {

class CoverImageCache;

// A friend's book as a row: cover, title over author and the lent-out note, then the mark ("In Borrowed by
// Me" or "Requested") and the "Ask to Borrow" and "I Borrowed It" buttons, painted rather than made of
// widgets so a library of thousands of books stays light.
class FriendBookRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { AskToBorrow, IBorrowedIt };
    using Pressed = std::function<void(const QModelIndex &index, Button button)>;
    // Whether "I Borrowed It" can be pressed now (no other borrow runs).
    using BorrowEnabled = std::function<bool()>;

    FriendBookRowDelegate(CoverImageCache &covers, Pressed pressed, BorrowEnabled borrowEnabled,
                          QObject *parent = nullptr);

    static constexpr qreal coverWidth = 34;
    static constexpr qreal coverHeight = 50;
    static constexpr int spacing = 10;
    static constexpr int inset = 4;
    static constexpr int sideMargin = 12;

    // Every row is this tall.
    static constexpr int rowHeight() { return int(coverHeight) + 2 * inset + 4; }
    static QString text(Button button);
    static SubtleButtonStyle style(Button button);
    static QString borrowToolTip();
    // The row's content inside the list's margins.
    static QRect content(const QRect &item);
    // Where a button of this row is painted; absent when the row does not offer it.
    static std::optional<QRect> buttonRect(const QRect &item, const QModelIndex &index, Button button);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    CoverImageCache &m_covers;
    Pressed m_pressed;
    BorrowEnabled m_borrowEnabled;
};

} // namespace tomekeeper
