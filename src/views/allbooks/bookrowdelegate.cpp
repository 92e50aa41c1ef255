/*
 * Lays out and paints one list row by narrowing a horizontal span from both ends. The check mark
 * and cover move its left edge inwards, the Lend capsule and the status move its right edge, and
 * the text column gets what is left. The book is looked up from the index at each paint, and
 * nothing is kept between calls but the cache reference, the two callbacks and the lend flag. The
 * row height and the capsule's place are computed apart from painting, from the same constants and
 * fonts, so changes must keep them in step.
 */
#include "views/allbooks/bookrowdelegate.h"

#include "models/book.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/genretag.h"
#include "views/common/subtlebuttonstyle.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tomekeeper {

namespace {

constexpr int margin = 8;
constexpr int spacing = 10;
constexpr int rowPadding = 4;
constexpr int checkSize = 20;

// The genre's capsule, then the location behind its pin, 8 apart.
void paintPlaceLine(QPainter &painter, const QRect &line, const QString &genre, const QString &location,
                    const QPalette &palette)
{
    // x is the running left edge, so without a genre the pin starts at the column's own edge.
    int x = line.left();
    if (!genre.isEmpty()) {
        const QSize tag = GenreTag::sizeFor(genre);
        painter.save();
        // The capsule is not elided, so a long genre is cut at the column's edge instead of
        // running into the status. The save and restore keep this clip from the location.
        painter.setClipRect(line);
        // QRect::center() rounds down for even heights, hence the 1. A line at y 10 of height 20
        // has its centre at 19, so an 18 high capsule starts at 20 - 9 = 11.
        GenreTag::paint(painter, QPointF(x, line.center().y() + 1 - tag.height() / 2.0), genre, palette);
        painter.restore();
        x += tag.width() + 8;
    }
    // A capsule that fills the line leaves the location out altogether.
    if (location.isEmpty() || x >= line.right())
        return;
    const QFont font = Theme::font(Theme::TextStyle::Caption);
    const QFontMetrics metrics(font);
    const QColor secondary = Theme::secondaryText(palette);
    const int pin = metrics.height() - 2;
    const int top = line.center().y() + 1 - metrics.height() / 2;
    painter.drawPixmap(QRect(x, top + 1, pin, pin), Symbols::pixmap(QStringLiteral("mappin.and.ellipse"), pin,
                                                                    secondary, painter.device()->devicePixelRatioF()));
    x += pin + 3;
    const int room = std::max(0, line.right() + 1 - x);
    painter.setFont(font);
    painter.setPen(secondary);
    painter.drawText(QRect(x, top, room, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(location, Qt::ElideRight, room));
}

} // namespace

// The cache is held by reference and must outlive the delegate. bookAt must be callable, since
// paint() calls it without testing it, while the check state may stay unset.
BookRowDelegate::BookRowDelegate(CoverImageCache &covers, BookAt bookAt, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_covers(covers)
    , m_bookAt(std::move(bookAt))
{
}

QColor BookRowDelegate::toneColor(BookStatus::Tone tone, const QPalette &palette)
{
    switch (tone) {
    case BookStatus::Tone::Green:
        return Theme::systemGreen();
    case BookStatus::Tone::Orange:
        return Theme::systemOrange();
    case BookStatus::Tone::Red:
        return Theme::systemRed();
    case BookStatus::Tone::Secondary:
        // Leaves the switch for the shared return, the one result that depends on the palette.
        break;
    }
    return Theme::secondaryText(palette);
}

QString BookRowDelegate::lendButtonText()
{
    return QStringLiteral("Lend");
}

// Follows the order in which paint() lays out the texts, so a text added there belongs here too.
// The title is kept even when empty, while other absent or empty texts are dropped and leave no
// stray comma.
QString BookRowDelegate::visibleText(const Book &book)
{
    QString title = book.title();
    if (const std::optional<QString> badge = BookStatus::quantityBadge(book))
        title += u' ' + *badge;
    QStringList texts{title};
    const auto add = [&texts](const std::optional<QString> &text) {
        if (text && !text->isEmpty())
            texts << *text;
    };
    add(book.author());
    add(book.genre());
    add(book.effectiveLocation());
    if (book.tags())
        add(BookStatus::tagsLine(*book.tags()));
    const BookStatus::Row status = BookStatus::row(book);
    add(status.main.text);
    if (status.detail)
        add(status.detail->text);
    return texts.join(QStringLiteral(", "));
}

QRect BookRowDelegate::lendButtonRect(const QRect &row)
{
    // The size comes from the same label and style flags that paint() uses, so the rectangle
    // depends on the row alone and not on the book.
    const QSize size = SubtleButtonStyle{Theme::amber(), false, false}.size(lendButtonText());
    return QRect(QPoint(row.right() - margin - size.width(), row.center().y() - size.height() / 2), size);
}

QSize BookRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Room for title, author and two caption lines with three gaps of 2, whatever the book has, so
    // rows are equally high. Heights of 20, 18 and 14 give 20 + 18 + 28 + 6 = 72, and the row
    // becomes 72 + 8 + 4 = 84. The cover's 50 is the lower bound.
    const int text = QFontMetrics(Theme::font(Theme::TextStyle::Headline)).height() +
                     QFontMetrics(Theme::font(Theme::TextStyle::Subheadline)).height() +
                     2 * QFontMetrics(Theme::font(Theme::TextStyle::Caption)).height() + 6;
    // The list gives every row its full width.
    Q_UNUSED(option);
    return QSize(1, std::max(int(coverHeight), text) + 2 * rowPadding + 4);
}

void BookRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Book *book = m_bookAt(index);
    if (!book)
        return;
    // Paired with the restore at the end. A return added in between would leak this row's font,
    // pen and render hint into the next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette &palette = option.palette;
    const QColor secondary = Theme::secondaryText(palette);
    QRect row = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, Theme::withOpacity(palette.highlight().color(), 0.25));

    int left = row.left() + margin;
    if (m_checkState) {
        // An empty answer draws no mark and keeps the cover at the margin. With a mark the cover
        // starts at 8 + 20 + 10 = 38 instead of 8.
        if (const std::optional<bool> checked = m_checkState(*book)) {
            const QString symbol = *checked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
            const QColor tint = *checked ? Theme::sapphire() : secondary;
            const QPixmap mark = Symbols::pixmap(symbol, checkSize, tint, painter->device()->devicePixelRatioF());
            painter->drawPixmap(QRect(left, row.center().y() - checkSize / 2, checkSize, checkSize), mark);
            left += checkSize + spacing;
        }
    }

    const QRectF frame(left, row.center().y() - coverHeight / 2, coverWidth, coverHeight);
    // Stays empty when there is no cover or its bytes can't be had, and the thumbnail is painted
    // all the same.
    std::optional<QPixmap> framed;
    if (book->hasCoverImageData()) {
        if (const std::optional<QByteArray> bytes = book->coverImageData())
            framed = m_covers.framedCover(*bytes, frame.size(), painter->device()->devicePixelRatioF(), false);
    }
    CoverThumbnail::paint(*painter, frame, framed, palette);
    left += int(coverWidth) + spacing;

    int right = row.right() - margin;
    // Tests whether a check callback is set, not what it answered, so the capsule is gone for
    // every row in that mode. Disabled lending only changes the tint and still takes up the room.
    const bool lendable = !m_checkState && book->freeCopies() >= 1;
    if (lendable) {
        const QRect button = lendButtonRect(row);
        const SubtleButtonStyle style{Theme::amber(), false, false};
        QColor tint = style.colour(false);
        if (!m_lendEnabled)
            tint = Theme::withOpacity(secondary, 0.6);
        style.paint(*painter, button, lendButtonText(), tint, tint);
        right = button.left() - spacing;
    }

    // Status, right-aligned, one or two lines.
    const BookStatus::Row status = BookStatus::row(*book);
    const QFont statusFont = Theme::font(Theme::TextStyle::Subheadline);
    const QFont captionFont = Theme::font(Theme::TextStyle::Caption);
    const QFontMetrics statusMetrics(statusFont);
    const QFontMetrics captionMetrics(captionFont);
    const int iconSize = statusMetrics.height() - 2;
    // The wider of the two lines counts, and the icon's room is included even without a symbol. A
    // main text of 60 with an icon of 16 needs 80, so a detail of 95 wins and the text column ends
    // 105 further left.
    const int statusWidth = std::max(statusMetrics.horizontalAdvance(status.main.text) + iconSize + 4,
                                     status.detail ? captionMetrics.horizontalAdvance(status.detail->text) : 0);
    const int statusHeight = statusMetrics.height() + (status.detail ? captionMetrics.height() + 2 : 0);
    int y = row.center().y() - statusHeight / 2;
    {
        const QColor colour = toneColor(status.main.tone, palette);
        const int textWidth = statusMetrics.horizontalAdvance(status.main.text);
        int x = right - textWidth;
        if (!status.main.symbol.isEmpty()) {
            const QPixmap icon =
                Symbols::pixmap(status.main.symbol, iconSize, colour, painter->device()->devicePixelRatioF());
            painter->drawPixmap(QRect(x - iconSize - 4, y + 1, iconSize, iconSize), icon);
        }
        painter->setFont(statusFont);
        painter->setPen(colour);
        painter->drawText(QRect(x, y, textWidth, statusMetrics.height()), Qt::AlignRight | Qt::AlignVCenter,
                          status.main.text);
        y += statusMetrics.height() + 2;
    }
    if (status.detail) {
        painter->setFont(captionFont);
        painter->setPen(toneColor(status.detail->tone, palette));
        painter->drawText(QRect(right - statusWidth, y, statusWidth, captionMetrics.height()),
                          Qt::AlignRight | Qt::AlignVCenter, status.detail->text);
    }
    right -= statusWidth + spacing;

    // The text column.
    const int width = std::max(0, right - left);
    QList<std::pair<QFont, QString>> lines;
    const QFont headline = Theme::font(Theme::TextStyle::Headline);
    // The title is appended even when empty, because the loop below treats index 0 as the title.
    lines.append({headline, book->title()});
    if (book->author() && !book->author()->isEmpty())
        lines.append({statusFont, *book->author()});
    const QString genre = book->genre().value_or(QString());
    const QString location = book->effectiveLocation().value_or(QString());
    // -1 matches no index, so without genre and location no line is handed to paintPlaceLine().
    int placeLine = -1;
    if (!genre.isEmpty() || !location.isEmpty()) {
        placeLine = int(lines.size());
        // The empty text only reserves the position and the font.
        lines.append({captionFont, QString()});
    }
    const QString tags = book->tags() ? BookStatus::tagsLine(*book->tags()) : QString();
    // Tags must stay the last entry, since the loop recognises them by that.
    if (!tags.isEmpty())
        lines.append({captionFont, tags});
    // The genre's capsule is a little taller than the caption beside it.
    const auto lineHeight = [&](int i) {
        const int height = QFontMetrics(lines[i].first).height();
        return i == placeLine && !genre.isEmpty() ? std::max(height, GenreTag::sizeFor(genre).height()) : height;
    };
    // Each line counts a gap of 2 after it, the last included. Heights of 18, 16 and 14 make 54,
    // so the block starts 27 above the row's centre.
    int total = 0;
    for (int i = 0; i < lines.size(); ++i)
        total += lineHeight(i) + 2;
    y = row.center().y() - total / 2;
    for (int i = 0; i < lines.size(); ++i) {
        const QFontMetrics metrics(lines[i].first);
        painter->setFont(lines[i].first);
        if (i == placeLine) {
            paintPlaceLine(*painter, QRect(left, y, width, lineHeight(i)), genre, location, palette);
            y += lineHeight(i) + 2;
            continue;
        }
        QColor colour = i == 0 ? palette.text().color() : secondary;
        if (!tags.isEmpty() && i == lines.size() - 1)
            colour = Theme::violet();
        painter->setPen(colour);
        QString text = metrics.elidedText(lines[i].second, Qt::ElideRight, width);
        painter->drawText(QRect(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        if (i == 0) {
            if (const std::optional<QString> badge = BookStatus::quantityBadge(*book)) {
                // Measured from the elided title in the headline font, before the painter switches
                // fonts. With a column of 200 and a title of 120 the badge starts at 126 and has
                // 74 left, and a title filling the column leaves it none.
                const int used = metrics.horizontalAdvance(text) + 6;
                painter->setFont(statusFont);
                painter->setPen(secondary);
                painter->drawText(QRect(left + used, y, std::max(0, width - used), metrics.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, *badge);
            }
        }
        y += metrics.height() + 2;
    }
    painter->restore();
}

} // namespace tomekeeper
