/*
 * Draws one capsule per page and animates the change of page as a single progress from 0 to 1, by
 * which the new page's capsule widens while the previous one narrows. setPage stores the state and
 * either starts that animation or jumps to its end; painting works out the shapes from the
 * progress each time.
 */
#include "views/window/pageindicator.h"

#include "views/common/painting.h"
#include "views/common/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tomekeeper {

PageIndicator::PageIndicator(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("pageIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
}

void PageIndicator::setPage(int page, int count, const QColor &tint, const QString &accessibleLabel)
{
    // A change in the number of pages is shown at once, as the old and new rows do not match
    // capsule for capsule.
    const bool moved = page != m_page && m_count == count;
    m_previous = m_page;
    m_page = page;
    m_count = count;
    m_tint = tint;
    setAccessibleName(accessibleLabel);
    // The size policy is fixed and the hint depends on the count, so the layout has to be told.
    updateGeometry();
    if (moved && isVisible()) {
        m_progress = 0;
        m_animation->stop();
        m_animation->start();
    } else {
        m_progress = 1;
    }
    update();
}

QSize PageIndicator::sizeHint() const
{
    const int count = std::max(m_count, 1);
    return QSize(int(wide + (count - 1) * (dot + spacing)), int(dot));
}

QList<QRectF> PageIndicator::capsules() const
{
    return capsulesAt(1);
}

QList<QRectF> PageIndicator::capsulesAt(qreal progress) const
{
    QList<QRectF> shapes;
    qreal x = 0;
    // Going from page 0 to 1 of 3, halfway the widths are 16, 16 and 8, starting at 0, 24 and 48.
    // The row stays 56 wide throughout, as sizeHint says, so the last capsule does not shift.
    for (int index = 0; index < m_count; ++index) {
        qreal width = dot;
        // Checked before m_previous, because both are the same page when setPage repeats a page.
        if (index == m_page)
            width = dot + (wide - dot) * progress;
        else if (index == m_previous)
            width = wide - (wide - dot) * progress;
        shapes.append(QRectF(x, 0, width, dot));
        x += width + spacing;
    }
    return shapes;
}

void PageIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> shapes = capsulesAt(m_progress);
    const QColor rest = Theme::withOpacity(Theme::secondaryText(palette()), 0.22);
    // The tint moves to the new page at once; only the widths are animated.
    for (int index = 0; index < shapes.size(); ++index)
        painter.fillPath(Painting::capsule(shapes[index]), index == m_page ? m_tint : rest);
}

} // namespace tomekeeper
