/*
 * Sizes and paints one button class in two shapes, a hoverable tile and a checkable choice card,
 * picked by m_kind at construction. The size hints are computed from the same constants and fonts
 * that the paint methods use, so a change on one side has to be matched on the other. Enter and
 * leave events feed setHovering(), whose animation moves m_hover between 0 and 1 and repaints;
 * paintTile() blends its scale, shadow and border from that value. A choice card takes no part in
 * this and paints from isChecked() and m_keyboardFocus instead.
 */
#include "views/common/actiontile.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tomekeeper {

namespace {
constexpr int padding = 14;
constexpr int iconFrame = 44;
constexpr int symbolSize = 26;
constexpr int iconSpacing = 13;
constexpr int lineSpacing = 2;
// Room around the tile for its shadow and its hover growth.
constexpr int shadowRoom = 10;

// The choice card: a centred column of symbol, title and caption.
constexpr int choiceRadius = 12;
constexpr int choiceSpacing = 6;
constexpr int choiceVerticalPadding = 16;
constexpr int choiceSidePadding = 10;

QFont choiceTitleFont()
{
    return Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold);
}

QFont choiceCaptionFont()
{
    return Theme::font(Theme::TextStyle::Caption);
}
} // namespace

ActionTile::ActionTile(const QString &icon, const QString &title, const QString &subtitle, const QColor &tint,
                       QWidget *parent)
    : ActionTile(Kind::Tile, icon, title, subtitle, tint, parent)
{
}

// The card belongs to the parent; with a null parent the caller has to delete it.
ActionTile *ActionTile::choice(const QString &icon, const QString &title, const QString &caption, const QColor &tint,
                               QWidget *parent)
{
    return new ActionTile(Kind::Choice, icon, title, caption, tint, parent);
}

ActionTile::ActionTile(Kind kind, const QString &icon, const QString &title, const QString &subtitle,
                       const QColor &tint, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_tint(tint)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    // The title lives in the button's own text. The accessible name is set from it once, so a
    // later setText() alters what is painted but leaves the name read out as it was.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (kind == Kind::Choice) {
        // Being checkable lets a click toggle the card through QAbstractButton. Keeping a single
        // card of a row checked isn't done here; that is up to whoever groups the cards.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setAttribute(Qt::WA_Hover);
    }
    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        update();
    });
}

QSize ActionTile::sizeHint() const
{
    // Mirrors the column in paintChoice(): 2 * 16 + 26 + 2 * 6 = 70 px plus the heights of both
    // text lines, and as wide as the longer text with its side padding.
    if (m_kind == Kind::Choice) {
        const QFontMetrics title(choiceTitleFont());
        const QFontMetrics caption(choiceCaptionFont());
        const int width = std::max(title.horizontalAdvance(text()), caption.horizontalAdvance(m_subtitle));
        return QSize(width + 2 * choiceSidePadding,
                     2 * choiceVerticalPadding + symbolSize + 2 * choiceSpacing + title.height() + caption.height());
    }
    const QFontMetrics title(Theme::font(Theme::TextStyle::Headline));
    const QFontMetrics subtitle(Theme::font(Theme::TextStyle::Caption));
    const int textWidth = std::max(title.horizontalAdvance(text()), subtitle.horizontalAdvance(m_subtitle));
    const int textHeight = title.height() + lineSpacing + subtitle.height();
    // The row is as tall as the taller of icon frame and text block, so with small fonts it is 44
    // + 28 = 72 px, and 92 px once the shadow room is added.
    const int height = std::max(iconFrame, textHeight) + 2 * padding;
    const int width = 2 * padding + iconFrame + iconSpacing + textWidth;
    return QSize(width + 2 * shadowRoom, height + 2 * shadowRoom);
}

QSize ActionTile::minimumSizeHint() const
{
    if (m_kind == Kind::Choice)
        return QSize(choiceSidePadding * 2 + symbolSize, sizeHint().height());
    const QSize hint = sizeHint();
    // Leaves 40 px for the texts: 28 + 44 + 13 + 20 + 40 = 145 px. Longer texts are elided in
    // paintTile(), while the height is not reduced.
    return QSize(2 * padding + iconFrame + iconSpacing + 2 * shadowRoom + 40, hint.height());
}

QRectF ActionTile::tileRect() const
{
    return QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void ActionTile::enterEvent(QEnterEvent *event)
{
    if (m_kind == Kind::Tile)
        setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent *event)
{
    if (m_kind == Kind::Tile)
        setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ActionTile::focusInEvent(QFocusEvent *event)
{
    // Only Tab, Shift+Tab and shortcuts count as the keyboard. Any other reason, such as a click
    // or the window becoming active again, clears the flag, and paintChoice() then draws no ring.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ActionTile::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void ActionTile::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation->stop();
    // Starts from the value now on screen, so a pointer that leaves at 0.4 lets the tile settle
    // back from there. Starting from 1 would make it jump first.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(hovering ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void ActionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_kind == Kind::Choice)
        paintChoice(painter);
    else
        paintTile(painter);
}

void ActionTile::paintTile(QPainter &painter)
{
    // Blends a resting and a hovered value by m_hover: a border opacity going from 0.25 to 0.65 is
    // 0.45 halfway.
    const auto mix = [this](qreal rest, qreal hovered) { return rest + (hovered - rest) * m_hover; };

    const QRectF tile = tileRect();
    const qreal scale = mix(ActionTile::scale(false), ActionTile::scale(true));
    // Scales about the tile's centre, not the widget's origin, so it grows evenly to all sides.
    // What is drawn after this grows along with it, text included.
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center());

    Painting::softShadow(painter, tile, cornerRadius,
                         Theme::withOpacity(Qt::black, mix(shadowOpacity(false), shadowOpacity(true))),
                         mix(shadowRadius(false), shadowRadius(true)), QPointF(0, 2));
    painter.fillPath(Painting::roundedRect(tile, cornerRadius), Theme::material(Theme::Material::UltraThin, palette()));
    Painting::strokeInside(painter, tile, cornerRadius, 1.0,
                           Theme::withOpacity(m_tint, mix(borderOpacity(false), borderOpacity(true))));
    // The ring lies 2 px outside the tile, in the shadow room, and its radius grows by the same 2
    // px so that both curves stay parallel. Unlike a choice card, a tile shows it for focus of any
    // origin.
    if (hasFocus())
        Painting::strokeInside(painter, tile.adjusted(-2, -2, 2, 2), cornerRadius + 2, 2.0,
                               Theme::withOpacity(m_tint, 0.5));

    const QRectF content = tile.adjusted(padding, padding, -padding, -padding);
    const QRectF frame(content.left(), content.center().y() - iconFrame / 2.0, iconFrame, iconFrame);
    const QRectF iconRect(frame.center().x() - symbolSize / 2.0, frame.center().y() - symbolSize / 2.0, symbolSize,
                          symbolSize);
    painter.drawPixmap(iconRect.toRect(), Symbols::pixmap(m_icon, symbolSize, m_tint, devicePixelRatioF()));

    const QFont titleFont = Theme::font(Theme::TextStyle::Headline);
    const QFont subtitleFont = Theme::font(Theme::TextStyle::Caption);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const qreal textLeft = frame.right() + iconSpacing;
    const qreal textWidth = content.right() - textLeft;
    const qreal textHeight = titleMetrics.height() + lineSpacing + subtitleMetrics.height();
    qreal top = content.center().y() - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, int(textWidth)));
    top += titleMetrics.height() + lineSpacing;
    painter.setFont(subtitleFont);
    painter.setPen(Theme::secondaryText(palette()));
    painter.drawText(QRectF(textLeft, top, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, int(textWidth)));
}

void ActionTile::paintChoice(QPainter &painter)
{
    const bool selected = isChecked();
    const QColor secondary = Theme::secondaryText(palette());
    // Held 1 px inside the widget so that the antialiased edge isn't cut off.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);

    const QPainterPath shape = Painting::roundedRect(card, choiceRadius);
    painter.fillPath(shape, Theme::material(Theme::Material::UltraThin, palette()));
    if (selected) {
        painter.fillPath(shape, Theme::withOpacity(m_tint, 0.12));
        Painting::strokeInside(painter, card, choiceRadius, 2.0, m_tint);
    } else {
        Painting::strokeInside(painter, card, choiceRadius, 1.0, Theme::withOpacity(secondary, 0.25));
    }
    // Set 3 px inward so that it stays clear of the selected card's 2 px outline; the radius
    // shrinks by the same 3 px to follow the corners.
    if (m_keyboardFocus)
        Painting::strokeInside(painter, card.adjusted(3, 3, -3, -3), choiceRadius - 3, 1.5,
                               Theme::withOpacity(m_tint, 0.6));

    const QFontMetrics title(choiceTitleFont());
    const QFontMetrics caption(choiceCaptionFont());
    const qreal faceHeight = symbolSize + 2 * choiceSpacing + title.height() + caption.height();
    // Centres the symbol and both lines as one block. At the hinted height, 32 px more than the
    // block, that leaves 16 px from the widget's edge to the symbol; a taller card spreads the
    // surplus evenly above and below.
    qreal top = card.center().y() - faceHeight / 2;
    const QRectF symbol(card.center().x() - symbolSize / 2.0, top, symbolSize, symbolSize);
    painter.drawPixmap(symbol.toRect(),
                       Symbols::pixmap(m_icon, symbolSize, selected ? m_tint : secondary, devicePixelRatioF()));
    top += symbolSize + choiceSpacing;

    const qreal textWidth = card.width() - 2 * choiceSidePadding;
    painter.setFont(choiceTitleFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(card.left() + choiceSidePadding, top, textWidth, title.height()), Qt::AlignCenter,
                     title.elidedText(text(), Qt::ElideRight, int(textWidth)));
    top += title.height() + choiceSpacing;
    painter.setFont(choiceCaptionFont());
    painter.setPen(secondary);
    painter.drawText(QRectF(card.left() + choiceSidePadding, top, textWidth, caption.height()), Qt::AlignCenter,
                     caption.elidedText(m_subtitle, Qt::ElideRight, int(textWidth)));
}

} // namespace tomekeeper
