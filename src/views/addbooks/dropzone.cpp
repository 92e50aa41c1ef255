/*
 * Takes a drag or a click and turns it into one of the three callbacks given at construction. The
 * same test answers drag enter, move and drop, and dropEvent() then tries the sources in a fixed
 * order: a local file, encoded image bytes, an image already decoded. A book-list path or a
 * decoded image is posted as a queued call, while photo files and bytes go through the photo
 * decoder first. Size hints and painting measure the text with the same helpers, so what is drawn
 * matches the space asked for.
 */
#include "views/addbooks/dropzone.h"

#include "views/addbooks/photodecoder.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <optional>

namespace tomekeeper {

namespace {

constexpr int padding = 16;

// A drag's items are its URLs; the first one counts, and only as a file on this machine.
std::optional<QString> firstLocalFile(const QMimeData &mime)
{
    const QList<QUrl> urls = mime.urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return std::nullopt;
    return urls.first().toLocalFile();
}

// The first image type the drag offers that we can read. Its bytes are fetched on the main thread (that
// is where drag data lives) and decoded elsewhere.
std::optional<QString> readableImageFormat(const QMimeData &mime)
{
    // Looked up once, since dragMoveEvent() can come through here for each move of the pointer.
    static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &format : mime.formats()) {
        if (format.startsWith(QLatin1String("image/")) && readable.contains(format.toLatin1()))
            return format;
    }
    return std::nullopt;
}

bool carriesPhotoOrFile(const QMimeData *mime)
{
    return mime && (firstLocalFile(*mime) || readableImageFormat(*mime) || mime->hasImage());
}

void acceptAsCopy(QDropEvent *event)
{
    // Nothing dropped here is moved away from where it came from.
    if (event->possibleActions() & Qt::CopyAction) {
        // Copy is set even where the source proposed a move, so the source has no cause to remove
        // its original. accept() keeps this action, while acceptProposedAction() would put the
        // proposed one back.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

QFont promptFont()
{
    return Theme::font(Theme::TextStyle::Body);
}

QFont captionFont()
{
    return Theme::font(Theme::TextStyle::Caption);
}

// Shared by measuring and drawing; with different flags the text could wrap differently from the
// height reserved for it.
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

int textHeight(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(1, width), 10000), textFlags, text).height();
}

} // namespace

DropZone::DropZone(Preferences &preferences, ImageCallback onImage, DocumentCallback onDocument,
                   std::function<void()> onChoose, QWidget *parent)
    : QAbstractButton(parent)
    , m_onImage(std::move(onImage))
    , m_onDocument(std::move(onDocument))
    , m_onChoose(std::move(onChoose))
{
    // The image callback is required, as dropEvent() passes it on untested; the other two may be
    // empty and are tested before use.
    Q_ASSERT(m_onImage);
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(QString(promptText()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (m_onDocument)
        setAccessibleDescription(bookListsText());
    if (m_onChoose)
        setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_onChoose)
            return;
        // The chooser may close the screen and this zone with it.
        const std::function<void()> choose = m_onChoose;
        choose();
    });
    Theme::repaintOnStyleChange(this, preferences);
}

const QSet<QString> &DropZone::documentExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("txt")};
    return extensions;
}

bool DropZone::isBookListPath(const QString &filePath)
{
    // Only the part after the last dot counts: Shelf.old.XLSX gives xlsx and is a book list,
    // shelf.txt.zip is not. Entries in the set must stay lower case to be found.
    return documentExtensions().contains(QFileInfo(filePath).suffix().toLower());
}

QString DropZone::promptText()
{
    return QStringLiteral("Click to choose a photo or file,\nor drag one here");
}

QString DropZone::bookListsText()
{
    return QStringLiteral("Book lists work too — a Quillory file, Word, or Excel.");
}

void DropZone::setTargeted(bool targeted)
{
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

void DropZone::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void DropZone::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void DropZone::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void DropZone::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own key; Return and Enter choose as well, as the prompt's "click" suggests.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        // click() ends in the same handler as a mouse click, and the chooser may destroy the zone
        // there, so the event is accepted first and only the return follows. Repeats from a held
        // key do not get here.
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

bool DropZone::hitButton(const QPoint &pos) const
{
    // Presses in the corners outside the rounded outline do not count.
    return Painting::roundedRect(QRectF(rect()), cornerRadius).contains(QPointF(pos));
}

void DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesPhotoOrFile(event->mimeData())) {
        event->ignore();
        return;
    }
    acceptAsCopy(event);
    setTargeted(true);
}

void DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesPhotoOrFile(event->mimeData()))
        acceptAsCopy(event);
    else
        event->ignore();
}

void DropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    setTargeted(false);
    QAbstractButton::dragLeaveEvent(event);
}

void DropZone::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, whether the drop is
    // accepted or not.
    setTargeted(false);
    const QMimeData *mime = event->mimeData();
    if (!carriesPhotoOrFile(mime)) {
        event->ignore();
        return;
    }
    acceptAsCopy(event);

    if (const std::optional<QString> path = firstLocalFile(*mime)) {
        if (m_onDocument && isBookListPath(*path)) {
            // The zone is the context object, so Qt discards the queued call if the zone is
            // destroyed first. The lambda holds copies and reads no members.
            QMetaObject::invokeMethod(
                this, [onDocument = m_onDocument, path = *path] { onDocument(path); }, Qt::QueuedConnection);
            return;
        }
        PhotoDecoder::deliver(PhotoDecoder::decodeFileInBackground(*path), this, m_onImage);
        return;
    }
    if (const std::optional<QString> format = readableImageFormat(*mime)) {
        // The bytes are taken out here because the mime data belongs to the drag and need not
        // outlive this event.
        PhotoDecoder::deliver(PhotoDecoder::decodeDataInBackground(mime->data(*format)), this, m_onImage);
        return;
    }
    // An image handed over already decoded, from within this program.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    // hasImage() may be true and the conversion still yield a null image; such a drop ends without
    // a callback.
    if (!image.isNull())
        QMetaObject::invokeMethod(
            this, [onImage = m_onImage, image] { onImage(image); }, Qt::QueuedConnection);
}

int DropZone::contentHeight(int width) const
{
    // With a 40 pixel prompt and a 16 pixel caption this is 30 + 8 + 40, then 8 + 16 more, 102 in
    // all. paintEvent() steps down by the same amounts.
    int height = symbolSize + spacing + textHeight(promptFont(), promptText(), width);
    if (m_onDocument)
        height += spacing + textHeight(captionFont(), bookListsText(), width);
    return height;
}

QSize DropZone::sizeHint() const
{
    const int textWidth = std::max(QFontMetrics(promptFont()).boundingRect(QRect(), 0, promptText()).width(),
                                   m_onDocument ? QFontMetrics(captionFont()).horizontalAdvance(bookListsText()) : 0);
    const int width = textWidth + 2 * padding;
    return QSize(width, std::max(150, contentHeight(textWidth) + 2 * padding));
}

QSize DropZone::minimumSizeHint() const
{
    // Only the prompt sets the least width, so a caption longer than it wraps, and contentHeight()
    // counts the extra lines.
    const int width = QFontMetrics(promptFont()).boundingRect(QRect(), 0, promptText()).width() + 2 * padding;
    return QSize(width, contentHeight(width - 2 * padding) + 2 * padding);
}

void DropZone::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF zone(rect());
    const QPainterPath shape = Painting::roundedRect(zone, cornerRadius);

    painter.fillPath(shape, Theme::material(Theme::Material::UltraThin, palette()));
    if (m_targeted)
        painter.fillPath(shape, Theme::withOpacity(Theme::sapphire(), 0.12));
    else if (m_hovering)
        painter.fillPath(shape, Theme::withOpacity(Theme::sapphire(), 0.06));

    const QBrush borderBrush =
        m_targeted ? QBrush(Theme::sapphire())
                   : QBrush(Painting::diagonalGradient(
                         zone, {Theme::withOpacity(Theme::sapphire(), 0.5), Theme::withOpacity(Theme::violet(), 0.4),
                                Theme::withOpacity(Theme::ruby(), 0.4), Theme::withOpacity(Theme::amber(), 0.5)}));
    // At a pen width of 2, dashes and gaps of 6 become a pattern of 3 and 3.
    QPen border(borderBrush, borderWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are counted in pen widths.
    border.setDashPattern({dashLength / borderWidth, dashLength / borderWidth});
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // A pen draws half its width to each side of the path. Moving the path in by 1 and reducing
    // the radius from 12 to 11 keeps the whole border inside the widget.
    const qreal half = borderWidth / 2;
    painter.drawPath(Painting::roundedRect(zone.adjusted(half, half, -half, -half), cornerRadius - half));

    if (hasFocus()) {
        // The focus ring sits 2 + 2 = 4 inside the edge, clear of the dashes, with its radius cut
        // to 8 to stay parallel.
        const qreal inset = borderWidth + 2;
        Painting::strokeInside(painter, zone.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, 1.5,
                               Theme::withOpacity(Theme::sapphire(), 0.6));
    }

    const int width = std::max(1, int(zone.width()) - 2 * padding);
    const int promptHeight = textHeight(promptFont(), promptText(), width);
    const int captionHeight = m_onDocument ? textHeight(captionFont(), bookListsText(), width) : 0;
    // A zone 150 pixels high with 102 of content starts at 75 - 51 = 24.
    qreal top = zone.center().y() - contentHeight(width) / 2.0;

    const QRectF symbol(zone.center().x() - symbolSize / 2.0, top, symbolSize, symbolSize);
    painter.drawPixmap(symbol.toRect(), Symbols::pixmap(QStringLiteral("photo.badge.plus"), symbolSize,
                                                        Theme::sapphire(), devicePixelRatioF()));
    top += symbolSize + spacing;

    painter.setPen(Theme::secondaryText(palette()));
    painter.setFont(promptFont());
    painter.drawText(QRectF(padding, top, width, promptHeight), textFlags, promptText());
    if (m_onDocument) {
        top += promptHeight + spacing;
        painter.setFont(captionFont());
        painter.drawText(QRectF(padding, top, width, captionHeight), textFlags, bookListsText());
    }
}

} // namespace tomekeeper
