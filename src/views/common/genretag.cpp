/*
 * Draws a genre's name on a capsule tinted in the genre's colour. sizeFor() measures the text for
 * both the widget's size hint and the painting, so the two cannot differ, and the static paint()
 * serves the widget and callers with a painter of their own.
 */
#include "views/common/genretag.h"

#include "views/common/painting.h"
#include "views/common/theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tomekeeper {

namespace {
constexpr qreal horizontalPadding = 7;
constexpr qreal verticalPadding = 1.5;
} // namespace

GenreTag::GenreTag(const QString &genre, QWidget *parent)
    : QWidget(parent)
    , m_genre(genre)
{
    setAccessibleName(genre);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GenreTag::setGenre(const QString &genre)
{
    m_genre = genre;
    setAccessibleName(genre);
    // The size policy is fixed and the width follows the text, so the layout has to ask for the
    // size again.
    updateGeometry();
    update();
}

QFont GenreTag::font()
{
    return Theme::font(Theme::TextStyle::Caption2);
}

QColor GenreTag::colour(const QString &genre)
{
    return Theme::paneColor(genre);
}

QSize GenreTag::sizeFor(const QString &genre)
{
    const QFontMetricsF metrics(font());
    // Rounded up so that the text keeps its room: an advance of 40.3 plus 14 of padding gives 55.
    return QSize(int(std::ceil(metrics.horizontalAdvance(genre) + 2 * horizontalPadding)),
                 int(std::ceil(metrics.height() + 2 * verticalPadding)));
}

QRectF GenreTag::paint(QPainter &painter, const QPointF &topLeft, const QString &genre, const QPalette &palette)
{
    const QRectF shape(topLeft, QSizeF(sizeFor(genre)));
    const QColor colour = GenreTag::colour(genre);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Painting::capsule(shape), Theme::withOpacity(colour, 0.16));
    Painting::strokeCapsuleInside(painter, shape, 0.5, Theme::withOpacity(colour, 0.35));
    painter.setFont(font());
    // The text keeps the genre's hue, deepened where it would not read on its own pale capsule.
    const QColor behind = Theme::composite(Theme::withOpacity(colour, 0.16), palette.color(QPalette::Base));
    // The capsule is translucent, so the text is judged against its tint laid over the palette's
    // base colour.
    painter.setPen(Theme::readableOn(colour, behind));
    painter.drawText(shape, Qt::AlignCenter, genre);
    painter.restore();
    return shape;
}

void GenreTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), m_genre, palette());
}

} // namespace tomekeeper
