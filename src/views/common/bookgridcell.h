#pragma once

#include "views/common/theme.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>

namespace tomekeeper {

class CoverImageCache;
class Preferences;

// One cell of a cover grid: the cover, the title in up to two lines, an optional subtitle and status, on a
// glass card. A delegate: the model gives the title as its display text and the rest in the roles below.
class BookGridCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum Role {
        // QByteArray; no value for a book without a cover.
        CoverDataRole = Qt::UserRole + 0x600,
        // QString; no value for none. An empty subtitle shows no line.
        SubtitleRole,
        // QString; no value for none. An empty status still takes its line.
        StatusTextRole,
        // QColor of the status text.
        StatusColorRole,
        // bool: work on the book is under way; a small progress indicator sits on top of the cover.
        BusyRole,
    };

    struct Data {
        std::optional<QByteArray> coverData;
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> statusText;
        QColor statusColor;
        bool busy = false;

        static Data from(const QModelIndex &index);
    };

    static constexpr qreal coverWidth = 100;
    static constexpr qreal coverHeight = 148;
    static constexpr qreal contentWidth = 130;
    static constexpr qreal cardWidth = 138;
    static constexpr qreal cornerRadius = 12;
    static constexpr int titleLineLimit = 2;

    BookGridCell(Preferences &preferences, CoverImageCache &covers, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The height these texts need, and the tallest a card can be (two title lines and both extra lines), which
    // every card is drawn at.
    static qreal cardHeight(const Data &data);
    static qreal tallestCardHeight();
    // The title as drawn: at most two lines, the last one ending in an ellipsis when cut short.
    static QStringList titleLines(const QString &title);
    // Draws the card, at the tallest card's height, centred in the cell.
    static void paintCell(QPainter &painter, const QRectF &cell, const Data &data, const std::optional<QPixmap> &cover,
                          Theme::Style style, const QPalette &palette, bool selected);

private:
    Preferences &m_preferences;
    CoverImageCache &m_covers;
};

} // namespace tomekeeper
