/*
 * Builds plain-text labels and colours them through their palettes. Text is shown literally, so
 * markup in it has no effect.
 */
#include "views/common/textlabel.h"

#include "views/common/symbols.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace tomekeeper {

QLabel *TextLabel::make(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    // A primary label gets no palette of its own and goes on following its parent's colours.
    if (tone == Tone::Secondary)
        setTone(label, tone);
    return label;
}

void TextLabel::setTone(QWidget *widget, Tone tone)
{
    // Starting from the widget's own palette would dim an already secondary text again, from 0.6
    // to 0.36 opacity. A widget without a parent falls back to the application's palette.
    const QPalette inherited =
        widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, tone == Tone::Secondary ? Theme::secondaryText(inherited) : inherited.color(role));
    widget->setPalette(palette);
}

QLabel *TextLabel::wrapping(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent)
{
    QLabel *label = make(text, style, tone, parent);
    label->setWordWrap(true);
    return label;
}

QWidget *TextLabel::withSymbol(const QString &symbol, const QString &text, const QColor &colour, const QFont &font,
                               QWidget *parent, QLabel **textLabel)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto *icon = new QLabel(box);
    // The symbol is as tall as one line of the font and aligned to the top, so it stays beside the
    // first line when the text wraps.
    icon->setPixmap(Symbols::pixmap(symbol, QFontMetrics(font).height(), colour, box->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *label = new QLabel(text, box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    row->addWidget(label, 1);
    if (textLabel)
        *textLabel = label;
    return box;
}

} // namespace tomekeeper
