/*
 * A hidden card with a busy bar that centres itself over its parent. No layout of the parent
 * places it, so it watches the parent's resize events and works out its own geometry on each of
 * them and whenever it is shown.
 */
#include "views/window/installingoverlay.h"

#include "views/common/glasscard.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tomekeeper {

InstallingOverlay::InstallingOverlay(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_card(new GlassCard(preferences, 14, this))
    , m_progress(new QProgressBar(m_card))
    , m_label(new QLabel(QStringLiteral("Installing update\u2026"), m_card))
{
    setObjectName(QStringLiteral("installingOverlay"));
    m_card->setFloating(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    // An empty range makes the bar show a busy animation instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(200);
    m_progress->setAccessibleName(m_label->text());
    m_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    // The parent is used without a check here and in place, so it must not be null.
    parent->installEventFilter(this);
    hide();
}

QString InstallingOverlay::text() const
{
    return m_label->text();
}

bool InstallingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void InstallingOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    place();
    raise();
}

// In an 860 by 580 parent, a hint of 236 by 80 puts the top left corner at 312, 250.
void InstallingOverlay::place()
{
    const QSize size = sizeHint();
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(parentWidget()->rect().center());
    setGeometry(geometry);
}

} // namespace tomekeeper
