#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>

class QWidget;

namespace tomekeeper {

class Preferences;

// The one colour scheme, the two visual styles and the type scale every screen draws with.
class Theme {
public:
    Theme() = delete;

    enum class Style { StainedGlass, Classic };
    // The platform's text styles, at their sizes in logical pixels.
    enum class TextStyle {
        LargeTitle,
        Title,
        Title2,
        Title3,
        Headline,
        Body,
        Callout,
        Subheadline,
        Footnote,
        Caption,
        Caption2
    };
    // Translucent fills, from the most to the least transparent.
    enum class Material { UltraThin, Thin, Regular, Thick };

    static QColor ruby() { return QColor::fromRgbF(0.65f, 0.26f, 0.27f); }
    static QColor amber() { return QColor::fromRgbF(0.82f, 0.62f, 0.24f); }
    static QColor emerald() { return QColor::fromRgbF(0.26f, 0.48f, 0.38f); }
    static QColor sapphire() { return QColor::fromRgbF(0.27f, 0.43f, 0.66f); }
    static QColor violet() { return QColor::fromRgbF(0.44f, 0.33f, 0.57f); }
    static QColor lead() { return QColor::fromRgbF(0.14f, 0.12f, 0.10f); }
    // The desktop's plain red, green and orange, for texts that warn, confirm or caution rather than
    // decorate; the theme colours above are for decoration.
    static QColor systemRed() { return QColor(220, 50, 40); }
    static QColor systemGreen() { return QColor(40, 160, 70); }
    static QColor systemOrange() { return QColor(230, 130, 0); }
    // Genre tags and other per-text colours pick from these five; lead is not among them.
    static const std::array<QColor, 5> &palette();
    // The palette entry of a text: the sum of the code points of its lower-cased form, modulo five.
    static QColor paneColor(const QString &text);

    // The colour with its opacity multiplied by the factor.
    static QColor withOpacity(QColor color, qreal factor);

    // "classic" selects the classic look; any other value, unset included, the stained-glass look.
    static Style style(const QString &appearanceStyle);
    static Style style(const Preferences &preferences);
    static bool isClassic(const Preferences &preferences) { return style(preferences) == Style::Classic; }
    // Repaints the widget whenever the visual style changes, so a styled piece restyles at once.
    static void repaintOnStyleChange(QWidget *widget, Preferences &preferences);

    static qreal pixelSize(TextStyle style);
    static QFont font(TextStyle style);
    static QFont font(TextStyle style, QFont::Weight weight);
    // The banner and walkthrough typeface, with the installed serif standing in when it is missing.
    static QFont serifFont(qreal pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

    static QColor material(Material material, const QPalette &palette);
    // WCAG contrast ratio of two opaque colours, 1 to 21.
    static qreal contrast(const QColor &a, const QColor &b);
    // The ink, darkened (on a light background) or lightened (on a dark one) just enough to read at the
    // given contrast; small tinted labels on pale washes would otherwise fade away.
    static QColor readableOn(const QColor &ink, const QColor &background, qreal minimumContrast = 4.5);
    // Where the colour lands when painted over the background.
    static QColor composite(const QColor &over, const QColor &background);

    // Secondary text: the text colour, dimmed.
    static QColor secondaryText(const QPalette &palette);
};

} // namespace tomekeeper
