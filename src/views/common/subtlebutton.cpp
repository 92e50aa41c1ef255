/*
 * Paints a push button as a tinted capsule, leaving clicks, focus and default handling to
 * QPushButton. Pressing and releasing drive one animated value between 0 and 1, from which scale,
 * opacity and border strength are interpolated at paint time. The style object supplies
 * measurements and colours, and the size hint and the painting must reckon the label's width
 * alike, or the text gets cut. The focus ring depends on how focus arrived, which is remembered
 * between the focus events.
 */
#include "views/common/subtlebutton.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVariantAnimation>

#include <algorithm>

namespace tomekeeper {

namespace {
constexpr int symbolSpacing = 6;
}

SubtleButton::SubtleButton(const QString &text, SubtleButtonStyle style, QWidget *parent)
    : QPushButton(text, parent)
    , m_style(std::move(style))
    , m_pressAnimation(new QVariantAnimation(this))
{
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // Maximum makes the size hint the upper limit of the width in a layout, and Fixed keeps the
    // height at the hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_pressAnimation->setDuration(SubtleButtonStyle::pressAnimationMilliseconds);
    m_pressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_press = value.toReal();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QPushButton::released, this, [this] { animatePress(false); });
}

void SubtleButton::setButtonStyle(SubtleButtonStyle style)
{
    m_style = std::move(style);
    // Font and padding come from the style, so the layout has to ask for the size hint again.
    updateGeometry();
    update();
}

void SubtleButton::setDestructive(bool destructive)
{
    m_destructive = destructive;
    // Return must never press a button that deletes or discards.
    if (destructive)
        setAutoDefault(false);
    update();
}

void SubtleButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize SubtleButton::sizeHint() const
{
    QSize size = m_style.size(text());
    // The symbol is a square as high as the font, plus the gap: a font height of 16 adds 22.
    // paintEvent reckons with the same sum.
    if (!m_symbol.isEmpty())
        size.rwidth() += QFontMetrics(m_style.font()).height() + symbolSpacing;
    return size;
}

QSize SubtleButton::minimumSizeHint() const
{
    // Equal to the hint, so a layout does not squeeze the button until its label is cut.
    return sizeHint();
}

void SubtleButton::focusInEvent(QFocusEvent *event)
{
    // Only keyboard travel shows the ring; a click or a dialog's default focus does not.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QPushButton::focusInEvent(event);
}

void SubtleButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QPushButton::focusOutEvent(event);
}

void SubtleButton::animatePress(bool pressed)
{
    m_pressAnimation->stop();
    // Starts from the current value, so a quick release turns back from where the press had got
    // to.
    m_pressAnimation->setStartValue(m_press);
    m_pressAnimation->setEndValue(pressed ? 1.0 : 0.0);
    m_pressAnimation->start();
}

void SubtleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_style.colour(m_destructive);
    // Interpolates by the press value: from 0.2 at rest to 0.6 pressed, halfway gives 0.4.
    const auto mix = [this](qreal rest, qreal pressed) { return rest + (pressed - rest) * m_press; };

    const qreal scale = mix(SubtleButtonStyle::scale(false), SubtleButtonStyle::scale(true));
    const QPointF centre = QRectF(rect()).center();
    // Moves the origin to the centre for the scaling and back again, so the button shrinks or
    // grows about its middle and not its top left corner. Everything drawn below is scaled along.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(mix(SubtleButtonStyle::opacity(false), SubtleButtonStyle::opacity(true)) *
                       (isEnabled() ? 1.0 : SubtleButtonStyle::disabledOpacity));

    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath capsule = Painting::capsule(shape);
    painter.fillPath(capsule, Theme::withOpacity(colour, m_style.fillOpacity()));
    painter.fillPath(capsule, Theme::material(Theme::Material::Thin, palette()));
    const qreal border = mix(SubtleButtonStyle::borderOpacity(false), SubtleButtonStyle::borderOpacity(true));
    Painting::strokeCapsuleInside(painter, shape, 1.0, Theme::withOpacity(colour, border));

    if (m_keyboardFocus && hasFocus()) {
        // The outset undoes the half-pixel inset of the capsule, so the ring runs along the
        // widget's full edge.
        Painting::strokeCapsuleInside(painter, shape.adjusted(-0.5, -0.5, 0.5, 0.5), 2.0,
                                      Theme::withOpacity(colour, 0.45));
    }

    // The label keeps the tint's hue but is deepened where the tint alone would not read on the capsule.
    const QColor behind = Theme::composite(
        Theme::material(Theme::Material::Thin, palette()),
        Theme::composite(Theme::withOpacity(colour, m_style.fillOpacity()), palette().color(QPalette::Window)));
    // The backdrop is worked out in the order it was painted, material over tint over window
    // colour, so a change to the fills above has to be repeated there.
    const QColor ink = Theme::readableOn(colour, behind);
    painter.setFont(m_style.font());
    painter.setPen(ink);
    const QFontMetrics metrics(m_style.font());
    const QRectF content = QRectF(rect()).marginsRemoved(QMarginsF(m_style.padding()));
    // A button stretched wider than its label keeps the label in the middle.
    const qreal symbolWidth = m_symbol.isEmpty() ? 0 : metrics.height() + symbolSpacing;
    const qreal labelWidth = symbolWidth + metrics.horizontalAdvance(text());
    // With 200 of content and a label of 80 the text starts 60 in. A label wider than the content
    // starts at its left edge and is elided, as the max rules out a negative offset.
    qreal textLeft = content.left() + std::max<qreal>(0, (content.width() - labelWidth) / 2);
    if (!m_symbol.isEmpty()) {
        const int side = metrics.height();
        const QPixmap symbol = Symbols::pixmap(m_symbol, side, ink, devicePixelRatioF());
        const QRectF symbolRect(textLeft, content.center().y() - side / 2.0, side, side);
        painter.drawPixmap(symbolRect.toRect(), symbol);
        textLeft += side + symbolSpacing;
    }
    const QRectF textRect(textLeft, content.top(), content.right() - textLeft, content.height());
    // The cast drops the fraction of the width, so one pixel is added back to keep a label that
    // just fits from being elided.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, int(textRect.width()) + 1));
}

} // namespace tomekeeper
