/*
 * Draws a turning arc in two ways. The widget advances an angle from a timer and repaints itself,
 * while paintStill() draws a fixed picture with the caller's painter. The timer runs only between
 * the show and hide events, so a hidden indicator costs no ticks.
 */
#include "views/common/busyindicator.h"

#include "views/common/theme.h"

#include <QPainter>

namespace tomekeeper {

BusyIndicator::BusyIndicator(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    m_timer.setInterval(50);
    // Steps of 30 degrees every 50 ms make a full turn in 12 ticks, about 0.6 seconds.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), qMax(1.5, m_size / 8.0));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = pen.widthF();
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the minus sign makes
    // the arc turn clockwise.
    painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -m_angle * 16, 270 * 16);
}

void BusyIndicator::paintStill(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::withOpacity(colour, 0.25), 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = rect.adjusted(2, 2, -2, -2);
    painter.drawEllipse(ring);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, 90 * 16, -120 * 16);
    painter.restore();
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace tomekeeper
