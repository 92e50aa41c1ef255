#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;

namespace tomekeeper {

class ToolbarScrollState;

// Tells the window's scroll state whether a screen's scrolling content has moved under the top bar, and
// clears it when the content goes away.
class ScrollOffsetReporter : public QObject {
    Q_OBJECT

public:
    // Content scrolled more than this many pixels from its resting place counts as under the bar.
    static constexpr qreal threshold = 4.0;
    static bool isOverContent(qreal contentOffset, qreal topInset = 0) { return contentOffset + topInset > threshold; }

    // Watches the area for as long as it lives; the reporter belongs to the area. Item views are switched
    // to scrolling by pixel, so the offset is measured in pixels.
    static ScrollOffsetReporter *attach(QAbstractScrollArea *area, ToolbarScrollState &state);
    ~ScrollOffsetReporter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ScrollOffsetReporter(QAbstractScrollArea *area, ToolbarScrollState &state);
    void report();
    void clear();

    QAbstractScrollArea *m_area;
    QPointer<ToolbarScrollState> m_state;
};

} // namespace tomekeeper
