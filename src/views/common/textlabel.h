#pragma once

#include "views/common/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace tomekeeper {

// Labels of plain text in one of the text styles, in the primary or the secondary text colour.
class TextLabel {
public:
    TextLabel() = delete;

    enum class Tone { Primary, Secondary };

    static QLabel *make(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent);
    // Wraps onto as many lines as the text needs.
    static QLabel *wrapping(const QString &text, Theme::TextStyle style, Tone tone, QWidget *parent);
};

} // namespace tomekeeper
