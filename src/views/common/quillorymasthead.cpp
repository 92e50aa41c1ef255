/*
 * Lays out a title label over a wrapping tagline and colours them from the current style and
 * palette. Both a change of the style preference and a palette change lead to restyle(), which
 * works the colours out again. The preferences are held by reference and must outlive the widget.
 */
#include "views/common/quillorymasthead.h"

#include "platform/desktop/preferences.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tomekeeper {

QuilloryMasthead::QuilloryMasthead(Preferences &preferences, const QString &tagline, QWidget *parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_title(new QLabel(tr("Quillory"), this))
    , m_tagline(new QLabel(tagline, this))
{
    setObjectName(QStringLiteral("quilloryMasthead"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title->setObjectName(QStringLiteral("titleText"));
    m_title->setFont(Theme::serifFont(44, QFont::Bold));
    m_tagline->setObjectName(QStringLiteral("tagline"));
    m_tagline->setFont(Theme::serifFont(16, QFont::Normal, true));
    m_tagline->setWordWrap(true);
    layout->addWidget(m_title, 0, Qt::AlignLeft);
    layout->addWidget(m_tagline);
    // The size hint is the greatest height, so spare vertical room goes elsewhere in the layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    connect(&preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::appearanceStyleKey))
            restyle();
    });
    restyle();
}

QColor QuilloryMasthead::titleColour() const
{
    if (Theme::isClassic(m_preferences))
        return palette().color(QPalette::WindowText);
    return Theme::withOpacity(Theme::amber(), 0.80);
}

void QuilloryMasthead::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The title's colour is set explicitly and would not follow a new palette by itself. restyle()
    // sets palettes on the labels, not on this widget, so it does not trigger this branch again.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void QuilloryMasthead::restyle()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, titleColour());
    m_title->setPalette(title);
    TextLabel::setTone(m_tagline, TextLabel::Tone::Secondary);
}

} // namespace tomekeeper
