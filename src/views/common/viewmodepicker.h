#pragma once

#include "views/common/bookviewmode.h"

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace tomekeeper {

class Preferences;

// The list/covers switch: two segments bound to the shared "bookViewMode" setting, so choosing a mode on
// one screen switches every screen that shows books.
class ViewModePicker : public QWidget {
    Q_OBJECT

public:
    explicit ViewModePicker(Preferences &preferences, QWidget *parent = nullptr);

    BookViewMode mode() const { return m_mode; }
    void setMode(BookViewMode mode);
    QToolButton *segment(BookViewMode mode) const;

protected:
    void paintEvent(QPaintEvent *event) override;

signals:
    void modeChanged(tomekeeper::BookViewMode mode);

private:
    void follow(BookViewMode mode);

    Preferences &m_preferences;
    QButtonGroup *m_group;
    BookViewMode m_mode;
};

} // namespace tomekeeper
