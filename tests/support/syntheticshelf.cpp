/*
 * Draws a picture of bookshelves with known titles, so that what a recognizer reads can be
 * compared with what was painted. drawn() shuffles the book list, paints each row's standing
 * spines and, in most layouts, a lying stack, then adds uneven light, blur and JPEG loss. Every
 * random choice comes from one seeded generator, so the order of the draws is part of the result.
 * Each book is used at most once, and its title is recorded as it is painted; titlesFoundIn()
 * compares recognized texts with that record.
 */
#include "support/syntheticshelf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <utility>

namespace tomekeeper {

namespace {

struct ShelfBook {
    const char *title;
    const char *author;
};

const ShelfBook kBooks[] = {
    {"Moby Dick", "Melville"},
    {"Pride and Prejudice", "Austen"},
    {"Great Expectations", "Dickens"},
    {"Jane Eyre", "Bronte"},
    {"Wuthering Heights", "Bronte"},
    {"Middlemarch", "Eliot"},
    {"Dracula", "Stoker"},
    {"Frankenstein", "Shelley"},
    {"Treasure Island", "Stevenson"},
    {"Little Women", "Alcott"},
    {"War and Peace", "Tolstoy"},
    {"Anna Karenina", "Tolstoy"},
    {"Persuasion", "Austen"},
    {"Ivanhoe", "Scott"},
    {"Walden", "Thoreau"},
    {"Bleak House", "Dickens"},
    {"Oliver Twist", "Dickens"},
    {"Heart of Darkness", "Conrad"},
    {"The Odyssey", "Homer"},
    {"Robinson Crusoe", "Defoe"},
    {"Gulliver's Travels", "Swift"},
    {"The Time Machine", "Wells"},
    {"Kidnapped", "Stevenson"},
    {"Silas Marner", "Eliot"},
    {"Northanger Abbey", "Austen"},
    {"The Jungle Book", "Kipling"},
    {"Black Beauty", "Sewell"},
    {"Sense and Sensibility", "Austen"},
    {"The Secret Garden", "Burnett"},
    {"Peter Pan", "Barrie"},
    {"Vanity Fair", "Thackeray"},
    {"Tom Sawyer", "Twain"},
    {"Huckleberry Finn", "Twain"},
    {"The Moonstone", "Collins"},
    {"Lorna Doone", "Blackmore"},
    {"Madame Bovary", "Flaubert"},
    {"Les Miserables", "Hugo"},
    {"Don Quixote", "Cervantes"},
    {"Crime and Punishment", "Dostoevsky"},
    {"The Idiot", "Dostoevsky"},
    {"Far from the Madding Crowd", "Hardy"},
    {"Tess of the d'Urbervilles", "Hardy"},
    {"North and South", "Gaskell"},
    {"Cranford", "Gaskell"},
    {"The Woman in White", "Collins"},
    {"Mansfield Park", "Austen"},
    {"Dombey and Son", "Dickens"},
    {"Hard Times", "Dickens"},
    {"David Copperfield", "Dickens"},
    {"The Three Musketeers", "Dumas"},
    {"Around the World in Eighty Days", "Verne"},
    {"Twenty Thousand Leagues", "Verne"},
    {"The Invisible Man", "Wells"},
    {"The War of the Worlds", "Wells"},
    {"Kim", "Kipling"},
    {"Captains Courageous", "Kipling"},
    {"Moonfleet", "Falkner"},
    {"The Thirty-Nine Steps", "Buchan"},
    {"Three Men in a Boat", "Jerome"},
    {"The Wind in the Willows", "Grahame"},
};

// Spines per row in the spines-only layout. The list of 60 books fills three such rows, and
// further rows stay empty.
constexpr qsizetype kSpinesOnlyCount = 20;

// Spine colours: background and text, half of them light text on dark.
const std::pair<QRgb, QRgb> kColours[] = {
    {0xfff1e6d0, 0xff1d1d1d}, {0xff1f2a44, 0xfff4f1e8}, {0xffe8e2d0, 0xff5a1e1e}, {0xff6b1d1d, 0xffe9cf7a},
    {0xffd9dde3, 0xff1c2f5a}, {0xff101010, 0xffffffff}, {0xfff7f3ea, 0xffa0211f}, {0xff20452f, 0xfff0ead8},
};

void soften(QImage &image)
{
    // Down and up again: the slight blur of a photo that is not quite in focus.
    const QSize size = image.size();
    // A width of 1000 shrinks to 600 and grows back to 1000, which loses the finest detail but
    // keeps the size.
    image = image.scaled(size * 0.6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage asJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 80 leaves slight compression marks around the letters, which the decoded copy keeps.
    image.save(&buffer, "JPEG", 80);
    return QImage::fromData(bytes, "JPEG");
}

} // namespace

SyntheticShelf SyntheticShelf::drawn(QSize size, quint32 seed, int shelves, Layout layout)
{
    // Adding, removing or reordering a draw changes everything drawn after it for the same seed.
    QRandomGenerator random(seed);
    std::vector<ShelfBook> books(std::begin(kBooks), std::end(kBooks));
    std::shuffle(books.begin(), books.end(), random);

    SyntheticShelf shelf;
    QImage image(size, QImage::Format_RGB32);
    const bool apart = layout == Layout::ApartOnLightWall;
    const bool spinesOnly = layout == Layout::SpinesOnly;
    image.fill(apart ? QColor(0xec, 0xea, 0xe4) : QColor(0x8a, 0x63, 0x3d));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Index of the next unused book, shared by both loops below. They check it against the list's
    // size before each call, as drawCover() does not.
    std::size_t next = 0;
    auto drawCover = [&](QRectF rect, double angle, double textAngle, bool withAuthor) {
        const ShelfBook &book = books[next++];
        const auto [background, ink] = kColours[random.bounded(int(std::size(kColours)))];
        painter.save();
        // With the origin at the centre, the cover leans about its middle and the text positions
        // below are offsets from it.
        painter.translate(rect.center());
        painter.rotate(angle);
        const QRectF local(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
        painter.fillRect(local, QColor::fromRgb(background));
        painter.setPen(QColor::fromRgb(ink));

        // The text runs along the longer side.
        painter.rotate(textAngle);
        // For a spine 50 wide and 700 tall, textAngle is 90 or -90, so along is 700, thickness is
        // 50 and the first font size tried is 21.
        const bool across = textAngle == 0;
        const double along = across ? rect.width() : rect.height();
        const double thickness = across ? rect.height() : rect.width();
        QFont font(random.bounded(2) ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
        font.setBold(random.bounded(3) != 0);
        const QString title = QString::fromUtf8(book.title);
        const QString author = QString::fromUtf8(book.author);
        double pixelSize = thickness * 0.42;
        // Shrinks the font by 8% a step until the text fits in 88% of the length: 21, 19.3, 17.8
        // and so on. Below 8 pixels the size is accepted as it is, which bounds the loop.
        for (;;) {
            font.setPixelSize(std::max(1, int(pixelSize)));
            const QFontMetricsF metrics(font);
            double needed = metrics.horizontalAdvance(title);
            if (withAuthor)
                needed += metrics.horizontalAdvance(author) * 0.7 + pixelSize * 2;
            if (needed < along * 0.88 || pixelSize < 8)
                break;
            pixelSize *= 0.92;
        }
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // Centres the line on the cover: with an ascent of 18 and a descent of 4, the baseline
        // lies 7 below the middle and the text reaches 11 to either side.
        const double baseline = (metrics.ascent() - metrics.descent()) / 2;
        if (withAuthor) {
            // The 6% left free here and at the author's end make up the 12% the fitting loop kept
            // back.
            painter.drawText(QPointF(-along / 2 + along * 0.06, baseline), title);
            QFont small = font;
            small.setPixelSize(std::max(1, int(pixelSize * 0.7)));
            painter.setFont(small);
            const QFontMetricsF smallMetrics(small);
            // Only painted authors are recorded, so this list can be shorter than the titles and
            // its indexes do not match theirs.
            shelf.m_authors.append(author);
            painter.drawText(QPointF(along / 2 - along * 0.06 - smallMetrics.horizontalAdvance(author),
                                     (smallMetrics.ascent() - smallMetrics.descent()) / 2),
                             author);
        } else {
            painter.drawText(QPointF(-metrics.horizontalAdvance(title) / 2, baseline), title);
        }
        // Undoes the shift, both rotations, the pen and the font, so the next cover starts from
        // image coordinates.
        painter.restore();
        shelf.m_titles.append(title);
    };

    const double width = size.width();
    // With no shelves the divisor is still 1, and the loop below does not run.
    const double rowHeight = double(size.height()) / std::max(1, shelves);
    for (int row = 0; row < shelves; ++row) {
        const double rowTop = row * rowHeight;
        const double shelfTop = rowTop + rowHeight * 0.04;
        const double shelfBottom = rowTop + rowHeight * 0.96;
        painter.fillRect(QRectF(0, shelfBottom, width, rowTop + rowHeight - shelfBottom), QColor(0x5e, 0x40, 0x24));

        // Standing spines over three quarters of the width, a stack of books lying flat in the rest; only
        // spines over all of it when they stand alone.
        const double standingWidth = spinesOnly ? width : width * 0.76;
        double x = width * 0.01;
        const double gap = width * 0.004;
        while (next < books.size()) {
            // Between 4.2% and 6.4% of the width. The draw happens in every layout, even where the
            // value is replaced or the row ends.
            double spineWidth = width * (0.042 + random.bounded(0.022));
            if (spinesOnly) {
                // The count runs over all rows, so the second row stops at 40 titles, not at 20.
                if (shelf.m_titles.size() == kSpinesOnlyCount * (row + 1))
                    break;
                // As wide as the spines left to stand fit in the width left.
                const qsizetype left = kSpinesOnlyCount * (row + 1) - shelf.m_titles.size();
                // At width 1000 the first of 20 spines gets (990 - 10) / 20 - 4 = 45, varied by up
                // to a tenth. Sharing out the remaining width anew for each spine absorbs these
                // variations, and the last one takes exactly what is left, ending at 986.
                spineWidth = ((width * 0.99 - x) / double(left) - gap) * (left > 1 ? 0.9 + random.bounded(0.2) : 1);
            } else if (x + spineWidth > standingWidth) {
                break;
            }
            const double spineHeight = (shelfBottom - shelfTop) * (0.78 + random.bounded(0.2));
            // Measured up from the board, so spines of different heights stand on the same line.
            const QRectF rect(x, shelfBottom - spineHeight, spineWidth, spineHeight);
            const double lean = random.bounded(5.0) - 2.5;
            // At 90 the text reads downwards, at -90 upwards.
            const double textAngle = random.bounded(2) ? 90 : -90;
            drawCover(rect, lean, textAngle, random.bounded(3) == 0);
            // Standing apart, the gap is 0.6 to 1.4 times the spine's own width; otherwise it is a
            // thin fixed strip.
            x += spineWidth + (apart ? spineWidth * (0.6 + random.bounded(0.8)) : gap);
        }
        if (spinesOnly)
            continue;
        // The stack grows upwards from the board, so y falls with each book.
        double y = shelfBottom;
        const double stackLeft = standingWidth + width * 0.02;
        while (next < books.size()) {
            const double bookHeight = rowHeight * (0.07 + random.bounded(0.03));
            // Keeps the top of the stack out of the upper 35% of the row.
            if (y - bookHeight < rowTop + rowHeight * 0.35)
                break;
            const double bookWidth = (width - stackLeft) * (0.85 + random.bounded(0.12));
            drawCover(QRectF(stackLeft, y - bookHeight, bookWidth, bookHeight), random.bounded(3.0) - 1.5, 0, false);
            y -= bookHeight + rowHeight * 0.005;
        }
    }

    // Light falls from one side, as from a window or a lamp.
    const double height = size.height();
    const bool fromLeft = random.bounded(2) != 0;
    // The gradient runs from the lit upper corner to the opposite lower one.
    QLinearGradient light(fromLeft ? QPointF(0, 0) : QPointF(width, 0),
                          fromLeft ? QPointF(width, height) : QPointF(0, height));
    light.setColorAt(0, Qt::white);
    light.setColorAt(1, QColor::fromHsv(30, 40, 150));
    // Multiplying by white changes nothing, while the grey end darkens: its strongest channel, 150
    // of 255, leaves about 59% of the brightness.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(image.rect(), light);
    // The painter must let go of the image before soften() replaces it.
    painter.end();

    // Blur comes before compression, as in a camera, so the JPEG marks stay sharp.
    soften(image);
    shelf.m_image = asJpeg(image);
    return shelf;
}

// Reduces a text to its lower-case letters and digits, so spacing, case and punctuation do not
// count: "The Thirty-Nine Steps" becomes "thethirtyninesteps".
QString SyntheticShelf::matchKey(const QString &text)
{
    QString key;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            key.append(c);
    }
    return key;
}

// A title counts only when one text equals it as a whole by matchKey(). "Moby Dick Melville" in
// one text does not match "Moby Dick", nor does a title split over two texts. Results keep the
// painting order, and a text read twice adds nothing.
QStringList SyntheticShelf::titlesFoundIn(const QStringList &texts) const
{
    QSet<QString> keys;
    for (const QString &text : texts)
        keys.insert(matchKey(text));
    QStringList found;
    for (const QString &title : m_titles) {
        if (keys.contains(matchKey(title)))
            found.append(title);
    }
    return found;
}

} // namespace tomekeeper
