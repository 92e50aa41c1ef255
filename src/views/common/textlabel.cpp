#include "views/common/textlabel.h"

#include <QLabel>

namespace tomekeeper {

QLabel *TextLabel::make(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    if (tone == Tone::Secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryText(palette));
        label->setPalette(palette);
    }
    return label;
}

QLabel *TextLabel::wrapping(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent)
{
    QLabel *label = make(text, style, tone, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace tomekeeper
