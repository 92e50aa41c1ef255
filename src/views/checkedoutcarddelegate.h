#pragma once

#include <QStyledItemDelegate>

namespace tomekeeper {

class CoverImageCache;
class Loan;
class Preferences;

// Draws one Lent Out card (cover, title, borrower, due line, lend line and the Return button) and turns
// clicks into the card's two actions: the book, or Return.
class CheckedOutCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    CheckedOutCardDelegate(Preferences &preferences, CoverImageCache &covers, QObject *parent = nullptr);

    static constexpr int cardHeight = 150;
    static constexpr int rowSpacing = 14;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the card and its Return button lie within a row's rectangle.
    static QRect cardRect(const QRect &row);
    static QRect returnButtonRect(const QRect &row);

signals:
    void bookActivated(tomekeeper::Loan *loan);
    void returnActivated(tomekeeper::Loan *loan);

private:
    Preferences &m_preferences;
    CoverImageCache &m_covers;
};

} // namespace tomekeeper
