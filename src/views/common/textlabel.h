#pragma once

#include "views/common/theme.h"

#include <QString>

class QColor;
class QFont;
class QLabel;
class QWidget;

namespace tomekeeper {

// Labels of plain text in one of the text styles, in the primary or the secondary text colour.
class TextLabel {
public:
    TextLabel() = delete;

    enum class Tone { Primary, Secondary };

    static QLabel *make(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent);
    // Any widget's text (a label's, a field's, a button's) in a tone, worked out from the palette the widget
    // inherits, so that toning it again after a restyle does not dim it twice.
    static void setTone(QWidget *widget, Tone tone);
    // Wraps onto as many lines as the text needs.
    static QLabel *wrapping(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent);
    // A symbol before a wrapping text, both in one colour; `text` receives the label when asked for.
    static QWidget *withSymbol(const QString &symbol, const QString &text, const QColor &colour, const QFont &font,
                               QWidget *parent, QLabel **textLabel = nullptr);
};

} // namespace tomekeeper
