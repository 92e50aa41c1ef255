// Figures for covers and cover grids: thumbnails of a thousand large covers, the cost of drawing a cached
// cover, and the paint time of a screenful of a 20,000-book grid and list while scrolling. Run it with
// QT_QPA_PLATFORM=offscreen.

#include "platform/desktop/preferences.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridview.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/genretag.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

using namespace tomekeeper;

namespace {

// Prints a figure beside its target. A time equal to the target counts as over, and going over
// does not change the exit code.
void report(const char *what, double milliseconds, double target)
{
    std::printf("%-62s %9.2f ms   (target < %.0f ms) %s\n", what, milliseconds, target,
                milliseconds < target ? "ok" : "OVER");
}

void figure(const char *what, double milliseconds)
{
    std::printf("%-62s %9.3f ms\n", what, milliseconds);
}

// A photographed-looking cover: a gradient with some noise, so the encoder has real work.
QByteArray makeCover(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed alone decides the picture, so each run of the bench encodes the same thousand
    // covers.
    QRandomGenerator random(quint32(seed) + 1);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    // The two hues move at different rates, so neighbouring seeds look different: seed 100 runs
    // from hue 100 to 700 % 360 = 340.
    gradient.setColorAt(0, QColor::fromHsv(seed % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv((seed * 7) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    // Forty translucent ellipses with radii from 20 to 219 pixels lie over the gradient; some
    // reach past the edge and are clipped.
    for (int blot = 0; blot < 40; ++blot) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120, 220, 90));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())),
                            20 + random.bounded(200), 20 + random.bounded(200));
    }
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// 20,000 books whose covers come from a smaller set of distinct images, as a library's covers would.
class Shelf : public QAbstractListModel {
public:
    // The list of covers must not be empty, because data() takes the row modulo its size.
    Shelf(int books, const QList<QByteArray> &covers)
        : m_books(books)
        , m_covers(covers)
    {
    }
    // A flat list: only the invisible root has rows, and an item has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_books; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("The Night Garden of Silent Rivers, volume %1").arg(row);
        case BookGridCell::CoverDataRole:
            // Every seventh row has no cover, so the placeholder case is drawn as well. With 300
            // covers, row 308 has none because it is 44 x 7, and row 309 shows cover 9.
            return row % 7 == 0 ? QVariant() : QVariant(m_covers[row % m_covers.size()]);
        case BookGridCell::SubtitleRole:
            return QStringLiteral("Author %1").arg(row % 311);
        case BookGridCell::StatusTextRole:
            return row % 3 ? QStringLiteral("Available") : QStringLiteral("Lent to Ann");
        case BookGridCell::StatusColorRole:
            // Uses the same test as the status text, so colour and wording agree on each row.
            return row % 3 ? QColor(Qt::darkGreen) : QColor(255, 140, 0);
        default:
            return {};
        }
    }

private:
    int m_books;
    QList<QByteArray> m_covers;
};

// A list row built from the shared pieces: cover, title, author and genre tag.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CoverImageCache &covers)
        : m_covers(covers)
    {
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The margins take 6 pixels above and below, which leaves 56 of the 68 in sizeHint, the
        // height of the cover.
        const QRect row = option.rect.adjusted(12, 6, -12, -6);
        const QVariant bytes = index.data(BookGridCell::CoverDataRole);
        const qreal ratio = painter->device()->devicePixelRatioF();
        // A row without cover bytes skips the cache and passes an empty cover on to the thumbnail
        // painter.
        const std::optional<QPixmap> cover =
            bytes.isValid() ? m_covers.framedCover(bytes.toByteArray(), QSizeF(38, 56), ratio, false) : std::nullopt;
        CoverThumbnail::paint(*painter, QRectF(row.left(), row.top(), 38, 56), cover, option.palette);
        painter->setFont(Theme::font(Theme::TextStyle::Body, QFont::DemiBold));
        painter->setPen(option.palette.color(QPalette::WindowText));
        painter->drawText(QRect(row.left() + 50, row.top(), row.width() - 50, 20), Qt::AlignLeft,
                          index.data().toString());
        painter->setFont(Theme::font(Theme::TextStyle::Subheadline));
        painter->drawText(QRect(row.left() + 50, row.top() + 20, row.width() - 50, 16), Qt::AlignLeft,
                          index.data(BookGridCell::SubtitleRole).toString());
        GenreTag::paint(*painter, QPointF(row.left() + 50, row.top() + 38), QStringLiteral("Fiction"), option.palette);
    }
    // The same size for every row, which the list relies on when it is told that its items are
    // uniform.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(400, 68); }

private:
    // Held by reference, so the cache must outlive the delegate.
    CoverImageCache &m_covers;
};

// Scrolls through the view a step at a time and paints the window after each step: the backdrop shows
// through the view, so a scroll frame repaints both.
double averagePaint(QWidget &window, QAbstractScrollArea &view, int steps)
{
    // The canvas is sized in device pixels and then given the ratio, so the window paints at its
    // real resolution: 660 x 528 at a ratio of 2 becomes 1320 x 1056.
    QImage canvas(window.size() * window.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(window.devicePixelRatioF());
    QScrollBar *bar = view.verticalScrollBar();
    QElapsedTimer timer;
    qint64 total = 0;
    for (int step = 0; step < steps; ++step) {
        // Whole-number steps: a maximum of 10,050 over 200 steps moves 50 at a time, and step 3
        // lands on 150. The first frame is at the top, and the last stops one step short of the
        // end.
        bar->setValue((bar->maximum() / steps) * step);
        // Work queued by the scroll is done before the timer starts, so only the painting is
        // timed.
        QCoreApplication::processEvents();
        canvas.fill(Qt::transparent);
        timer.start();
        window.render(&canvas);
        total += timer.nsecsElapsed();
    }
    // Nanoseconds over all steps become milliseconds per step.
    return double(total) / steps / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir folder;
    auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));

    std::printf("Encoding 1000 covers of 1200 x 1800 ...\n");
    QList<int> seeds;
    for (int seed = 0; seed < 1000; ++seed)
        seeds << seed;
    // Encodes on the global thread pool and returns when all are done, with the results in the
    // order of the seeds.
    const QList<QByteArray> large = QtConcurrent::blockingMapped<QList<QByteArray>>(seeds, [](int seed) {
        return makeCover(seed, {1200, 1800});
    });

    {
        // This cache lives in a block of its own, so its thumbnails are freed before the scrolling
        // part begins.
        CoverImageCache cache;
        QElapsedTimer timer;
        timer.start();
        // A cover not yet held starts a decode and the call's result is not needed here; the wait
        // below is what makes the time cover the finished work.
        for (const QByteArray &bytes : large)
            cache.cachedThumbnail(bytes);
        cache.waitForPendingDecodes();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        report("1000 thumbnails of 1200 x 1800 JPEGs, off the main thread", elapsed, 2000);
        // A thousand covers went in and 800 are expected to stay, so another count means that the
        // cache's limit has changed.
        if (cache.count() != 800)
            std::printf("  unexpected: %lld thumbnails kept\n", static_cast<long long>(cache.count()));

        timer.start();
        // Called directly, without the cache, to give the cost of a single decode on this thread.
        std::optional<QImage> one = CoverImageCache::decode(large.first());
        figure("one thumbnail decoded on one thread", double(timer.nsecsElapsed()) / 1e6);

        timer.start();
        int lookups = 0;
        for (int round = 0; round < 10; ++round) {
            for (const QByteArray &bytes : large) {
                // Only covers still held; the others would start a decode.
                if (cache.contains(bytes)) {
                    cache.cachedThumbnail(bytes);
                    ++lookups;
                }
            }
        }
        // The time includes the contains() test on all 10,000 passes but is divided by the
        // successful lookups only, about 8,000 when 800 covers are held. The max avoids a division
        // by zero when none are.
        figure("cached cover looked up (per cover)", double(timer.nsecsElapsed()) / 1e6 / std::max(1, lookups));

        QImage canvas(100, 148, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        const QByteArray &shown = large.last();
        timer.start();
        const std::optional<QPixmap> framed = cache.framedCover(shown, QSizeF(100, 148), 1.0, false);
        figure("cached cover fitted to a 100 x 148 frame, first time", double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        // The framed cover is asked for again on each round, as a delegate does on each paint, so
        // the figure includes that lookup.
        for (int round = 0; round < 1000; ++round)
            CoverThumbnail::paint(painter, QRectF(0, 0, 100, 148),
                                  cache.framedCover(shown, QSizeF(100, 148), 1.0, false), QPalette());
        figure("cached cover drawn at 100 x 148 (per cover)", double(timer.nsecsElapsed()) / 1e6 / 1000);
        if (!one || !framed)
            std::printf("  unexpected: a cover did not decode\n");
    }

    // Screenfuls of 20,000 books, with covers already decoded as they are once seen.
    const QList<QByteArray> covers = large.mid(0, 300);
    Shelf shelf(20000, covers);
    CoverImageCache cache;
    for (const QByteArray &bytes : covers)
        cache.cachedThumbnail(bytes);
    cache.waitForPendingDecodes();

    for (const char *style : {"stainedGlass", "classic"}) {
        // The style is stored before the window and grid are built from these preferences.
        preferences->setValue(Preferences::appearanceStyleKey, QString::fromLatin1(style));
        // The window is made anew for each style. It owns the layout, grid and list, which go with
        // it at the end of the round, while the model and cache stay.
        StainedGlassBackground window(*preferences);
        window.resize(660, 528);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *grid = new BookGridView(*preferences, cache, &window);
        grid->setModel(&shelf);
        layout->addWidget(grid);
        window.show();
        // Lets the window be shown and laid out first, since the scroll range depends on the final
        // size.
        QCoreApplication::processEvents();
        const double gridPaint = averagePaint(window, *grid, 200);
        const QByteArray label = QByteArray("cover grid of 20,000 books, one screenful (") + style + ")";
        report(label.constData(), gridPaint, 8);

        auto *list = new QListView(&window);
        // With uniform sizes the view need not ask the delegate for the size of each of the 20,000
        // rows.
        list->setUniformItemSizes(true);
        // Scrolling by pixel puts the scroll bar's range in pixels, so a step may stop partway
        // through a row.
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setItemDelegate(new RowDelegate(cache));
        list->setModel(&shelf);
        StainedGlassBackground::clearScrollBackground(list);
        // A hidden widget takes no room in the layout, so the list gets the whole window and the
        // grid is not painted with it.
        grid->hide();
        layout->addWidget(list);
        QCoreApplication::processEvents();
        const double listPaint = averagePaint(window, *list, 200);
        const QByteArray listLabel = QByteArray("list of 20,000 books, one screenful (") + style + ")";
        report(listLabel.constData(), listPaint, 8);
    }
    return 0;
}
