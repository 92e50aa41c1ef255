#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tomekeeper {

// A row of one capsule per page; the current page's is wide and in its tint. For assistive technology the
// row is one element read as "Page 3 of 6".
class PageIndicator : public QWidget {
    Q_OBJECT

public:
    explicit PageIndicator(QWidget *parent = nullptr);

    void setPage(int page, int count, const QColor &tint, const QString &accessibleLabel);
    int page() const { return m_page; }
    // The capsules' rectangles as drawn at rest, for tests and hit-free layout checks.
    QList<QRectF> capsules() const;

    QSize sizeHint() const override;

    static constexpr qreal dot = 8;
    static constexpr qreal wide = 24;
    static constexpr qreal spacing = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRectF> capsulesAt(qreal progress) const;

    int m_page = 0;
    int m_previous = 0;
    int m_count = 0;
    QColor m_tint;
    qreal m_progress = 1;
    QVariantAnimation *m_animation;
};

} // namespace tomekeeper
