/*
 * Builds a row of exclusive segment buttons and keeps it in step with one stored setting. A click
 * goes through setMode, which writes the setting if it differs; a change of the setting from
 * elsewhere arrives through Preferences::changed. Both paths end in follow, which checks the right
 * button, updates m_mode and emits modeChanged. The preferences object is held by reference and
 * has to outlive the picker.
 */
#include "views/common/viewmodepicker.h"

#include "platform/desktop/preferences.h"
#include "views/common/painting.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace tomekeeper {

ViewModePicker::ViewModePicker(Preferences &preferences, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_group(new QButtonGroup(this))
    , m_mode(BookViewModeCases::current(preferences))
{
    setObjectName(QStringLiteral("viewModePicker"));
    setAccessibleName(tr("View"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(tr("Switch between a detailed list and a wall of covers"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // A segmented control: the chosen segment sits raised on a recessed track.
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 5px; padding: 2px 9px; "
                                 "background: transparent; }"
                                 "QToolButton:checked { background: palette(base); }"));
    m_group->setExclusive(true);
    for (const BookViewMode mode : BookViewModeCases::all) {
        auto *segment = new QToolButton(this);
        segment->setObjectName(BookViewModeCases::rawValue(mode) + QStringLiteral("Segment"));
        segment->setCheckable(true);
        segment->setText(BookViewModeCases::label(mode));
        segment->setAccessibleName(BookViewModeCases::label(mode));
        segment->setToolTip(toolTip());
        segment->setIcon(Symbols::icon(BookViewModeCases::symbol(mode)));
        segment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        segment->setChecked(mode == m_mode);
        // The mode's number doubles as the button id: idClicked casts it back to a mode, and
        // segment and follow find buttons by it.
        m_group->addButton(segment, int(mode));
        layout->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { setMode(BookViewMode(id)); });
    connect(&preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::bookViewModeKey))
            follow(BookViewModeCases::current(m_preferences));
    });
}

void ViewModePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased outline inside the widget: a 100 by 30 widget
    // gets a 99 by 29 track starting at 0.5, 0.5.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(Painting::roundedRect(track, 7), Theme::withOpacity(palette().color(QPalette::WindowText), 0.08));
    Painting::strokeInside(painter, track, 7, 1, Theme::withOpacity(palette().color(QPalette::WindowText), 0.10));
}

QToolButton *ViewModePicker::segment(BookViewMode mode) const
{
    return qobject_cast<QToolButton *>(m_group->button(int(mode)));
}

void ViewModePicker::setMode(BookViewMode mode)
{
    // Writing the setting reaches every picker, this one included. Choosing the mode already in force
    // leaves an unset setting unwritten.
    if (mode != BookViewModeCases::current(m_preferences))
        BookViewModeCases::store(m_preferences, mode);
    // If the change signal has already brought this picker to the mode, this call finds nothing
    // left to do and emits nothing.
    follow(mode);
}

void ViewModePicker::follow(BookViewMode mode)
{
    // setChecked does not raise idClicked, so following a change never leads back into setMode.
    if (QAbstractButton *button = m_group->button(int(mode)); button && !button->isChecked())
        button->setChecked(true);
    if (m_mode == mode)
        return;
    // Stored before the signal, so a listener that calls mode() reads the new value.
    m_mode = mode;
    emit modeChanged(mode);
}

} // namespace tomekeeper
