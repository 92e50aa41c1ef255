#pragma once

#include "views/lentout/checkedoutrules.h"

#include <QStyledItemDelegate>

#include <optional>
#include <vector>

namespace tomekeeper {

class CoverImageCache;
class Loan;
class Preferences;

// Draws one Lent Out card (the book button with cover, title, borrower and due line; the lend line; the
// card's action buttons) and turns clicks into the card's actions.
class CheckedOutCardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    CheckedOutCardDelegate(Preferences &preferences, CoverImageCache &covers, QObject *parent = nullptr);

    static constexpr int padding = 14;
    static constexpr int partSpacing = 12;
    static constexpr int cornerRadius = 15;

    // Where the parts of a card lie within its grid cell; the cell carries the gaps to its neighbours.
    struct Geometry {
        QRect card;
        QRect book;
        QRect lendLine;
        std::vector<QRect> buttons; // one per button of the action row, in its order
        QRect progress;             // empty unless the row shows it
    };
    static Geometry geometry(const QRect &cell, const std::optional<CheckedOutRules::ActionRow> &row);
    static int cardHeight(int cardWidth, const std::optional<CheckedOutRules::ActionRow> &row);
    // The Return button of a local card for someone signed out.
    static QRect returnButtonRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void bookActivated(tomekeeper::Loan *loan);
    void actionActivated(tomekeeper::Loan *loan, tomekeeper::CheckedOutRules::CardAction action);

private:
    Preferences &m_preferences;
    CoverImageCache &m_covers;
};

} // namespace tomekeeper
