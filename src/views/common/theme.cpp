/*
 * Supplies the colours, fonts and contrast arithmetic for drawing. The functions keep no state
 * apart from the constant palette, so results depend only on their arguments. readableOn() builds
 * on the others: it flattens the ink with composite(), then shifts its lightness until contrast()
 * is high enough.
 */
#include "views/common/theme.h"

#include "platform/desktop/preferences.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace tomekeeper {

const std::array<QColor, 5> &Theme::palette()
{
    static const std::array<QColor, 5> colours{ruby(), amber(), emerald(), sapphire(), violet()};
    return colours;
}

// "Ab" is lowered to "ab", 97 + 98 = 195, and 195 modulo 5 is 0, so it gets ruby; an empty text
// does too. Reordering the palette would change the colour of existing texts.
QColor Theme::paneColor(const QString &text)
{
    quint64 sum = 0;
    for (const char32_t codePoint : text.toLower().toUcs4())
        sum += codePoint;
    return palette()[size_t(sum % palette().size())];
}

QColor Theme::withOpacity(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

Theme::Style Theme::style(const QString &appearanceStyle)
{
    return appearanceStyle == QLatin1String("classic") ? Style::Classic : Style::StainedGlass;
}

Theme::Style Theme::style(const Preferences &preferences)
{
    return style(preferences.appearanceStyle());
}

void Theme::repaintOnStyleChange(QWidget *widget, Preferences &preferences)
{
    // The widget is the connection's context object, so Qt drops the connection when the widget is
    // destroyed and the captured pointer is not used afterwards.
    QObject::connect(&preferences, &Preferences::changed, widget, [widget](const QString &key) {
        if (key == QLatin1String(Preferences::appearanceStyleKey))
            widget->update();
    });
}

qreal Theme::pixelSize(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle:
        return 26;
    case TextStyle::Title:
        return 22;
    case TextStyle::Title2:
        return 17;
    case TextStyle::Title3:
        return 15;
    case TextStyle::Headline:
    case TextStyle::Body:
        return 13;
    case TextStyle::Callout:
        return 12;
    case TextStyle::Subheadline:
        return 11;
    case TextStyle::Footnote:
    case TextStyle::Caption:
    case TextStyle::Caption2:
        return 10;
    }
    return 13;
}

QFont Theme::font(TextStyle style)
{
    return font(style, style == TextStyle::Headline ? QFont::Bold : QFont::Normal);
}

QFont Theme::font(TextStyle style, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(int(pixelSize(style)));
    font.setWeight(weight);
    return font;
}

QFont Theme::serifFont(qreal pixelSize, QFont::Weight weight, bool italic)
{
    QFont font;
    font.setFamilies({QStringLiteral("Iowan Old Style"), QStringLiteral("DejaVu Serif"), QStringLiteral("serif")});
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

QColor Theme::material(Material material, const QPalette &palette)
{
    qreal opacity = 0.5;
    switch (material) {
    case Material::UltraThin:
        opacity = 0.32;
        break;
    case Material::Thin:
        opacity = 0.48;
        break;
    case Material::Regular:
        opacity = 0.64;
        break;
    case Material::Thick:
        opacity = 0.8;
        break;
    }
    return withOpacity(palette.color(QPalette::Base), opacity);
}

namespace {
// Relative luminance, 0 for black to 1 for white. Each sRGB channel is made linear before
// weighting, and opacity is ignored.
qreal luminance(const QColor &colour)
{
    const auto channel = [](float value) {
        return value <= 0.04045f ? qreal(value) / 12.92 : std::pow((qreal(value) + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}
} // namespace

// The order of the colours does not matter. The added 0.05 keeps black from dividing by zero:
// white against black gives 1.05 / 0.05 = 21.
qreal Theme::contrast(const QColor &a, const QColor &b)
{
    const qreal first = luminance(a);
    const qreal second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The result is opaque, and the background's own opacity is not considered. Black at 0.25 over
// white gives 0.75 in each channel.
QColor Theme::composite(const QColor &over, const QColor &background)
{
    const QColor top = over.toRgb();
    const QColor bottom = background.toRgb();
    const float alpha = top.alphaF();
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

// Ink that already reads well comes back unchanged, apart from being flattened onto the
// background.
QColor Theme::readableOn(const QColor &ink, const QColor &background, qreal minimumContrast)
{
    const QColor opaqueBackground = background.toRgb();
    QColor result = composite(ink, opaqueBackground);
    // Near luminance 0.18, black and white contrast about equally: 0.23 / 0.05 = 4.6 and 1.05 /
    // 0.23 = 4.57. Going towards the farther end can therefore reach the default 4.5 on any
    // background. Forty steps of 0.025 span the whole lightness range, so a higher demand that
    // cannot be met ends at or near black or white.
    const bool darken = luminance(opaqueBackground) > 0.18;
    // Lightness steps keep the hue, so an amber label stays amber, only deeper.
    for (int step = 0; step < 40 && contrast(result, opaqueBackground) < minimumContrast; ++step) {
        QColor hsl = result.toHsl();
        const float lightness = hsl.lightnessF();
        hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                    darken ? std::max(0.0f, lightness - 0.025f) : std::min(1.0f, lightness + 0.025f));
        result = hsl.toRgb();
    }
    return result;
}

QColor Theme::secondaryText(const QPalette &palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.6);
}

} // namespace tomekeeper
