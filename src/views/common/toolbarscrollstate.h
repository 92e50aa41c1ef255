#pragma once

#include <QObject>

namespace tomekeeper {

// Whether the current screen's content is scrolled up under the window's top bar. The window owns the
// one instance; scrolling screens report to it with ScrollOffsetReporter.
class ToolbarScrollState : public QObject {
    Q_OBJECT

public:
    explicit ToolbarScrollState(QObject *parent = nullptr);

    bool isOverContent() const { return m_isOverContent; }
    // Signals only when the value changes, so the bar redraws only when its look has to switch.
    void setOverContent(bool overContent);

signals:
    void isOverContentChanged(bool overContent);

private:
    bool m_isOverContent = false;
};

} // namespace tomekeeper
