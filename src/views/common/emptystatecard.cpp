/*
 * Centres a glass card around a placeholder and sizes it by hand, since the outer widget has no
 * layout of its own. The placeholder sits in a layout inside the card, and placeCard() runs at
 * construction, on a resize and when the contents ask for a new layout.
 */
#include "views/common/emptystatecard.h"

#include "views/common/glasscard.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

EmptyStateCard::EmptyStateCard(Preferences &preferences, QWidget *placeholder, QWidget *parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
    , m_card(new GlassCard(preferences, cornerRadius, this))
{
    setObjectName(QStringLiteral("emptyStateCard"));
    m_card->setObjectName(QStringLiteral("emptyStateGlassCard"));
    m_card->setMaximumWidth(maximumCardWidth);
    auto *inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(placeholderPadding, placeholderPadding, placeholderPadding, placeholderPadding);
    inside->addWidget(placeholder);

    placeCard();
}

QSize EmptyStateCard::sizeHint() const
{
    const QSize card = m_card->sizeHint().boundedTo(QSize(maximumCardWidth, QWIDGETSIZE_MAX));
    return card + QSize(2 * outerPadding, 2 * outerPadding);
}

QSize EmptyStateCard::minimumSizeHint() const
{
    return m_card->minimumSizeHint() + QSize(2 * outerPadding, 2 * outerPadding);
}

void EmptyStateCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

bool EmptyStateCard::event(QEvent *event)
{
    // A changed size hint inside the card arrives here as a layout request, and no outer layout
    // would act on it.
    if (event->type() == QEvent::LayoutRequest)
        placeCard();
    return QWidget::event(event);
}

void EmptyStateCard::placeCard()
{
    // As wide as the room allows up to the limit, as tall as its content needs there, centred.
    const QRect room = rect().adjusted(outerPadding, outerPadding, -outerPadding, -outerPadding);
    // A widget 1000 wide leaves 936 of room and gives a card of 440; one 400 wide gives 336. The
    // card's minimum width is applied last, so it wins even over the room.
    const int width = std::max(std::min(room.width(), maximumCardWidth), m_card->minimumSizeHint().width());
    const int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    QRect geometry(0, 0, width, std::max(height, m_card->minimumSizeHint().height()));
    geometry.moveCenter(room.center());
    m_card->setGeometry(geometry);
}

} // namespace tomekeeper
