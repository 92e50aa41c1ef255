#pragma once

#include "views/common/subtlebuttonstyle.h"

#include <QStyledItemDelegate>

#include <functional>

namespace tomekeeper {

class CoverImageCache;

// A book's row in the list: cover, title over author, and the "Find on Amazon" and "Got It" buttons,
// drawn rather than made of widgets so long wishlists stay light. A folder header draws its name behind
// the folder symbol, the empty hint right after it, and the violet wash while a drag is over it.
class WishlistRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { FindOnAmazon, GotIt };
    using Pressed = std::function<void(const QString &bookKey, Button button)>;

    WishlistRowDelegate(CoverImageCache &covers, Pressed pressed, QObject *parent = nullptr);

    static constexpr qreal coverWidth = 34;
    static constexpr qreal coverHeight = 50;
    static constexpr int spacing = 10;
    static constexpr int inset = 4;

    static constexpr int folderIndent = 12;

    // Rows keep clear of the list's edges, in line with the add card above; a folder's books stand in by
    // folderIndent. The tree itself indents nothing, so its selection never paints the indent.
    static QRect content(const QRect &item, const QModelIndex &index);
    static QString text(Button button);
    static SubtleButtonStyle style(Button button);
    static QRect buttonRect(const QRect &row, Button button);

    // Whether the last click landed on a button, so the row does not also open.
    bool takeButtonClick() { return std::exchange(m_buttonClick, false); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    void paintBook(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintFolder(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    CoverImageCache &m_covers;
    Pressed m_pressed;
    bool m_buttonClick = false;
};

} // namespace tomekeeper
