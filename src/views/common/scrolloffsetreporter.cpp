/*
 * Turns scroll bar movement and the area's show and hide events into one flag on the shared scroll
 * state. Only a visible area reports its offset, so a hidden screen cannot overwrite what the
 * visible one has set.
 */
#include "views/common/scrolloffsetreporter.h"

#include "views/common/toolbarscrollstate.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace tomekeeper {

ScrollOffsetReporter *ScrollOffsetReporter::attach(QAbstractScrollArea *area, ToolbarScrollState &state)
{
    return new ScrollOffsetReporter(area, state);
}

ScrollOffsetReporter::ScrollOffsetReporter(QAbstractScrollArea *area, ToolbarScrollState &state)
    : QObject(area)
    , m_area(area)
    , m_state(&state)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(area))
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ScrollOffsetReporter::report);
    // A change of range can alter the minimum that the offset is measured from.
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollOffsetReporter::report);
    area->installEventFilter(this);
    if (area->isVisible())
        report();
}

ScrollOffsetReporter::~ScrollOffsetReporter()
{
    // Goes with its area: the content has disappeared.
    clear();
}

void ScrollOffsetReporter::report()
{
    if (!m_state || !m_area->isVisible())
        return;
    const QScrollBar *bar = m_area->verticalScrollBar();
    // Measured from the bar's minimum: with a minimum of 0, a value of 4 is not yet over content
    // and 5 is.
    m_state->setOverContent(isOverContent(qreal(bar->value() - bar->minimum())));
}

void ScrollOffsetReporter::clear()
{
    if (m_state)
        m_state->setOverContent(false);
}

bool ScrollOffsetReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area) {
        if (event->type() == QEvent::Hide)
            clear();
        else if (event->type() == QEvent::Show)
            report();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tomekeeper
