/*
 * Turns a model row into a book card: paint() reads the roles into a Data, asks the cover cache
 * for a pixmap and hands both to the static paintCell(), which needs neither model nor delegate.
 * sizeHint() never looks at the row: it reports the tallest possible card, and paintCell() draws
 * that height whatever texts are present. titleLines() does the wrapping for measuring and for
 * drawing, so the two agree on the number of lines. Fonts are asked for again at each use, with
 * none kept between paints.
 */
#include "views/common/bookgridcell.h"

#include "views/common/busyindicator.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/glasscard.h"
#include "views/common/painting.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tomekeeper {

namespace {
constexpr qreal stackSpacing = 5;
constexpr qreal verticalPadding = 10;

QFont titleFont()
{
    return Theme::font(Theme::TextStyle::Caption, QFont::Bold);
}

QFont lineFont()
{
    return Theme::font(Theme::TextStyle::Caption2);
}

// A present but empty subtitle counts as none, whereas an empty status still takes up its line;
// cardHeight() and paintCell() both depend on this difference.
bool showsSubtitle(const BookGridCell::Data &data)
{
    return data.subtitle && !data.subtitle->isEmpty();
}
} // namespace

BookGridCell::Data BookGridCell::Data::from(const QModelIndex &index)
{
    Data data;
    const QVariant cover = index.data(CoverDataRole);
    // An invalid variant leaves the optional unset, so a missing value stays distinct from an
    // empty one.
    if (cover.isValid())
        data.coverData = cover.toByteArray();
    data.title = index.data(Qt::DisplayRole).toString();
    if (const QVariant subtitle = index.data(SubtitleRole); subtitle.isValid())
        data.subtitle = subtitle.toString();
    if (const QVariant status = index.data(StatusTextRole); status.isValid())
        data.statusText = status.toString();
    // Without a value for the role this is an invalid colour, which paintCell() replaces with the
    // secondary text colour.
    data.statusColor = index.data(StatusColorRole).value<QColor>();
    data.busy = index.data(BusyRole).toBool();
    return data;
}

BookGridCell::BookGridCell(Preferences &preferences, CoverImageCache &covers, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_preferences(preferences)
    , m_covers(covers)
{
}

QStringList BookGridCell::titleLines(const QString &title)
{
    const QFontMetricsF metrics(titleFont());
    QTextLayout layout(title, titleFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int count = 0; count < titleLineLimit; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(contentWidth);
        // Text is left over after the last allowed line. Eliding everything from this line's
        // start, not just the part that wrapped onto it, is what makes the ellipsis appear and
        // lets the line fill up to 130 px. simplified() turns line breaks in that rest into
        // spaces.
        if (count == titleLineLimit - 1 && line.textStart() + line.textLength() < title.size()) {
            lines.append(metrics.elidedText(title.mid(line.textStart()).simplified(), Qt::ElideRight, contentWidth));
            break;
        }
        // Drops the space at which the line was wrapped, which could push the centred line off the
        // middle.
        lines.append(title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

qreal BookGridCell::cardHeight(const Data &data)
{
    const qreal titleLine = QFontMetricsF(titleFont()).height();
    const qreal extraLine = QFontMetricsF(lineFont()).height();
    qreal height = coverHeight;
    const auto lines = titleLines(data.title).size();
    if (lines > 0)
        height += stackSpacing + titleLine * qreal(lines);
    if (showsSubtitle(data))
        height += stackSpacing + extraLine;
    if (data.statusText)
        height += stackSpacing + extraLine;
    return height + 2 * verticalPadding;
}

qreal BookGridCell::tallestCardHeight()
{
    const qreal titleLine = QFontMetricsF(titleFont()).height();
    const qreal extraLine = QFontMetricsF(lineFont()).height();
    // Three gaps, for title, subtitle and status, make 148 + 15 + 20 = 183 px plus two title lines
    // and two extra lines. It depends on the fonts alone, not on a book.
    return coverHeight + 3 * stackSpacing + titleLineLimit * titleLine + 2 * extraLine + 2 * verticalPadding;
}

void BookGridCell::paintCell(QPainter &painter, const QRectF &cell, const Data &data,
                             const std::optional<QPixmap> &cover, Theme::Style style, const QPalette &palette,
                             bool selected)
{
    // Every card takes the tallest card's height, and a status line sits on the card's last line: cards with
    // and without one share a row's height, top and baseline.
    const qreal height = tallestCardHeight();
    const QRectF card(cell.center().x() - cardWidth / 2, cell.center().y() - height / 2, cardWidth, height);
    GlassCard::paint(painter, card, cornerRadius, style, palette);

    qreal top = card.top() + verticalPadding;
    const QRectF coverFrame(card.center().x() - coverWidth / 2, top, coverWidth, coverHeight);
    CoverThumbnail::paint(painter, coverFrame, cover, palette);
    if (data.busy) {
        // A small indicator padded by 8 on a circle of the card's material, in the middle of the cover.
        constexpr qreal indicator = 16;
        constexpr qreal disc = indicator + 2 * 8;
        const QRectF circle(coverFrame.center().x() - disc / 2, coverFrame.center().y() - disc / 2, disc, disc);
        // The view uses one painter for cell after cell, so pen, brush and render hints are put
        // back after each block.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(palette.color(QPalette::Base), 0.9));
        painter.drawEllipse(circle);
        painter.restore();
        BusyIndicator::paintStill(painter, circle.adjusted(8, 8, -8, -8), Theme::secondaryText(palette));
    }
    top += coverHeight;

    const QRectF column(card.center().x() - contentWidth / 2, 0, contentWidth, 0);
    painter.save();
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(titleFont());
    const qreal titleLine = QFontMetricsF(titleFont()).height();
    const QStringList lines = titleLines(data.title);
    if (!lines.isEmpty())
        top += stackSpacing;
    for (const QString &line : lines) {
        painter.drawText(QRectF(column.left(), top, contentWidth, titleLine), Qt::AlignHCenter | Qt::AlignTop, line);
        top += titleLine;
    }
    const QFontMetricsF lineMetrics(lineFont());
    painter.setFont(lineFont());
    if (showsSubtitle(data)) {
        top += stackSpacing;
        painter.setPen(Theme::secondaryText(palette));
        painter.drawText(QRectF(column.left(), top, contentWidth, lineMetrics.height()), Qt::AlignHCenter,
                         lineMetrics.elidedText(*data.subtitle, Qt::ElideRight, contentWidth));
        top += lineMetrics.height();
    }
    if (data.statusText) {
        // Counts up from the card's bottom instead of on from top. With two title lines and a
        // subtitle both ways give the same place, 173 px plus two title lines and one extra line
        // below the card's top, so the status can't run into the text above it.
        top = card.bottom() - verticalPadding - lineMetrics.height();
        painter.setPen(data.statusColor.isValid() ? data.statusColor : Theme::secondaryText(palette));
        painter.drawText(QRectF(column.left(), top, contentWidth, lineMetrics.height()), Qt::AlignHCenter,
                         lineMetrics.elidedText(*data.statusText, Qt::ElideRight, contentWidth));
    }
    painter.restore();

    if (selected) {
        painter.save();
        // Drawn around the card, 3 px beyond its edge, so the cell has to leave that much room
        // next to it.
        Painting::strokeInside(painter, card.adjusted(-3, -3, 3, 3), cornerRadius + 3, 2.5,
                               palette.color(QPalette::Highlight));
        painter.restore();
    }
}

void BookGridCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Data data = Data::from(index);
    // Never decode on a paint: a cover not yet decoded shows the placeholder until its thumbnail is in.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // BookGridView repaints its viewport on the cache's thumbnailReady signal, which is how a
    // cover missing in this pass gets drawn later.
    const std::optional<QPixmap> cover =
        data.coverData ? m_covers.framedCover(*data.coverData, QSizeF(coverWidth, coverHeight), ratio, false)
                       : std::nullopt;
    paintCell(*painter, QRectF(option.rect), data, cover, Theme::style(m_preferences), option.palette,
              option.state.testFlag(QStyle::State_Selected));
}

QSize BookGridCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(int(cardWidth), int(std::ceil(tallestCardHeight())));
}

} // namespace tomekeeper
