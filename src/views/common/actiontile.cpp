#include "views/common/actiontile.h"

#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QPainter>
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
} // namespace

ActionTile::ActionTile(const QString &icon, const QString &title, const QString &subtitle, const QColor &tint,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_tint(tint)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_hoverAnimation->setDuration(150);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        update();
    });
}

QSize ActionTile::sizeHint() const
{
    const QFontMetrics title(Theme::font(Theme::TextStyle::Headline));
    const QFontMetrics subtitle(Theme::font(Theme::TextStyle::Caption));
    const int textWidth = std::max(title.horizontalAdvance(text()), subtitle.horizontalAdvance(m_subtitle));
    const int textHeight = title.height() + lineSpacing + subtitle.height();
    const int height = std::max(iconFrame, textHeight) + 2 * padding;
    const int width = 2 * padding + iconFrame + iconSpacing + textWidth;
    return QSize(width + 2 * shadowRoom, height + 2 * shadowRoom);
}

QSize ActionTile::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return QSize(2 * padding + iconFrame + iconSpacing + 2 * shadowRoom + 40, hint.height());
}

QRectF ActionTile::tileRect() const
{
    return QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

void ActionTile::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ActionTile::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(hovering ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void ActionTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto mix = [this](qreal rest, qreal hovered) { return rest + (hovered - rest) * m_hover; };

    const QRectF tile = tileRect();
    const qreal scale = mix(ActionTile::scale(false), ActionTile::scale(true));
    painter.translate(tile.center());
    painter.scale(scale, scale);
    painter.translate(-tile.center());

    Painting::softShadow(painter, tile, cornerRadius,
                         Theme::withOpacity(Qt::black, mix(shadowOpacity(false), shadowOpacity(true))),
                         mix(shadowRadius(false), shadowRadius(true)), QPointF(0, 2));
    painter.fillPath(Painting::roundedRect(tile, cornerRadius), Theme::material(Theme::Material::UltraThin, palette()));
    Painting::strokeInside(painter, tile, cornerRadius, 1.0,
                           Theme::withOpacity(m_tint, mix(borderOpacity(false), borderOpacity(true))));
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

} // namespace tomekeeper
