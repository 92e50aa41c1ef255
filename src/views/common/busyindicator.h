#pragma once

#include <QTimer>
#include <QWidget>

class QPainter;

namespace tomekeeper {

// A small spinning arc for work in progress whose length is unknown.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int size, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {m_size, m_size}; }
    // The indicator as a still ring with its arc, for delegates that paint one into a row or a cell.
    static void paintStill(QPainter &painter, const QRectF &rect, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QTimer m_timer;
};

} // namespace tomekeeper
