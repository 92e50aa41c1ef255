/*
 * Checks the rules behind the app's colours and styles, then the widgets drawn with them. The
 * first tests call static functions with fixed inputs and compare exact values. The later ones
 * render to images and compare pixels, because a restyle or a press shows only in what is painted.
 * Tests that need settings make their own ViewFixture, and the style is switched by writing the
 * appearance key to its preferences. Images are comparable only between pieces of equal size,
 * taken once any animation has ended.
 */
#include "support/viewfixture.h"
#include "views/common/actiontile.h"
#include "views/common/genretag.h"
#include "views/common/glasscard.h"
#include "views/common/quillorymasthead.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

using namespace tomekeeper;

// The named colours, the palette rule, the two styles and the pieces drawn in them.
class TestTheme : public QObject {
    Q_OBJECT

private slots:
    // Each row name carries the sum its text must produce, and the remainder after division by
    // five picks the palette entry. For "abc", 97 + 98 + 99 = 294, and 294 % 5 = 4, which is
    // violet.
    void paneColorPicksByCodePointSum_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("empty: sum 0") << QString() << Theme::ruby();
        // The sum is taken over the lower-cased text. "Fiction" as written would add up to 716 and
        // leave 1, which is amber; with a small f it is 748 and leaves 3, so both spellings get
        // sapphire.
        QTest::newRow("Fiction: 748") << QStringLiteral("Fiction") << Theme::sapphire();
        QTest::newRow("fiction: 748") << QStringLiteral("fiction") << Theme::sapphire();
        QTest::newRow("abc: 294") << QStringLiteral("abc") << Theme::violet();
        QTest::newRow("Science Fiction: 1510") << QStringLiteral("Science Fiction") << Theme::ruby();
        // Here the accented letter is a single code point: 99 + 97 + 102 + 233 = 531, remainder 1.
        // The next row looks the same on screen but gets another colour, so the text is not
        // normalised before summing.
        QTest::newRow("Café precomposed: 531") << QStringLiteral("Caf\u00E9") << Theme::amber();
        // Decomposed, the accent is a code point of its own: 99 + 97 + 102 + 101 + 769 = 1168.
        QTest::newRow("Café decomposed: 1168") << QStringLiteral("Cafe\u0301") << Theme::sapphire();
        // Beyond the basic plane a character counts once, with its full code point: 128214 % 5 = 4.
        QTest::newRow("astral") << QStringLiteral("\U0001F4D6") << Theme::violet();
    }
    // Runs once per row. The tag must agree with the theme, so a genre has one colour wherever it
    // is drawn.
    void paneColorPicksByCodePointSum()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        QCOMPARE(Theme::paneColor(text), expected);
        QCOMPARE(GenreTag::colour(text), expected);
    }

    // The order of the palette matters as much as its content, since paneColor picks by index.
    // Swapping two entries would recolour existing texts.
    void paletteHoldsFiveColoursWithoutLead()
    {
        const auto &palette = Theme::palette();
        QCOMPARE(palette.size(), size_t(5));
        QCOMPARE(palette[0], Theme::ruby());
        QCOMPARE(palette[4], Theme::violet());
        QVERIFY(std::find(palette.begin(), palette.end(), Theme::lead()) == palette.end());
        QCOMPARE(Theme::amber(), QColor::fromRgbF(0.82f, 0.62f, 0.24f));
    }

    // The match is exact and case-sensitive. Any other stored text, the empty one included, falls
    // back to stained glass.
    void onlyClassicSelectsTheClassicLook_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("classic");
        QTest::newRow("classic") << "classic" << true;
        QTest::newRow("stainedGlass") << "stainedGlass" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown word") << "aurora" << false;
        QTest::newRow("other case") << "Classic" << false;
    }
    void onlyClassicSelectsTheClassicLook()
    {
        QFETCH(QString, raw);
        QFETCH(bool, classic);
        QCOMPARE(Theme::style(raw) == Theme::Style::Classic, classic);
        ViewFixture fixture;
        // Fresh preferences hold no choice yet and must already count as stained glass, before the
        // row's value is written.
        QVERIFY(!Theme::isClassic(fixture.preferences()));
        fixture.preferences().setValue(Preferences::appearanceStyleKey, raw);
        QCOMPARE(Theme::isClassic(fixture.preferences()), classic);
    }

    // Two light backgrounds and one dark one, so the ink may have to move in either direction to
    // become readable.
    void readableInkKeepsHueAndReachesContrast_data()
    {
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("background");
        QTest::newRow("amber on white") << Theme::amber() << QColor(Qt::white);
        QTest::newRow("emerald on pale") << Theme::emerald() << QColor(245, 245, 240);
        QTest::newRow("amber on dark") << Theme::amber() << QColor(30, 30, 32);
    }
    void readableInkKeepsHueAndReachesContrast()
    {
        QFETCH(QColor, ink);
        QFETCH(QColor, background);
        const QColor readable = Theme::readableOn(ink, background);
        // 4.5 is the WCAG AA contrast ratio for normal text. On failure the message prints the
        // colour that was computed.
        QVERIFY2(Theme::contrast(readable, background) >= 4.5, qPrintable(readable.name()));
        // Two degrees of slack absorb the rounding to whole hue degrees and colour channels; a
        // larger shift would mean the ink had turned into another colour.
        QVERIFY(std::abs(readable.hslHue() - ink.hslHue()) <= 2);
        // Ruby on white already reads and is left as it is.
        QCOMPARE(Theme::readableOn(Theme::ruby(), Qt::white).rgb(), Theme::ruby().rgb());
    }

    void subtleButtonRules()
    {
        // The braces give tint, prominence and the flag that selects the larger padding, in that
        // order. A true argument to colour() overrides the tint with ruby, whatever the style was
        // built with.
        const SubtleButtonStyle prominent{Theme::emerald(), true, false};
        QCOMPARE(prominent.colour(true), Theme::ruby());
        QCOMPARE(prominent.colour(false), Theme::emerald());
        QCOMPARE(prominent.fillOpacity(), 0.16);
        QCOMPARE((SubtleButtonStyle{Theme::emerald(), false, false}.fillOpacity()), 0.05);
        QCOMPARE(SubtleButtonStyle::borderOpacity(true), 0.60);
        QCOMPARE(SubtleButtonStyle::borderOpacity(false), 0.32);
        QCOMPARE(SubtleButtonStyle::opacity(true), 0.75);
        QCOMPARE(SubtleButtonStyle::scale(true), 0.97);
        QCOMPARE(SubtleButtonStyle::scale(false), 1.0);
        QCOMPARE((SubtleButtonStyle{Theme::amber(), false, true}.padding()), QMargins(18, 11, 18, 11));
        QCOMPARE((SubtleButtonStyle{Theme::amber(), false, false}.padding()), QMargins(14, 6, 14, 6));
        QCOMPARE(prominent.font().weight(), QFont::DemiBold);
        // Only the tint is given here, so the two flags take their defaults. The font size is the
        // Callout size cut down to a whole number of pixels.
        QCOMPARE((SubtleButtonStyle{Theme::amber()}.font().pixelSize()),
                 int(Theme::pixelSize(Theme::TextStyle::Callout)));
    }

    void hairlineRunsInsideTheBorder()
    {
        // The radius shrinks by the inset so the hairline stays parallel to the outer corner: 22 -
        // 1.5 = 20.5.
        QCOMPARE(GlassCard::hairlineRadius(22), 20.5);
        QCOMPARE(GlassCard::hairlineInset, 1.5);
    }

    void classicTopBarIgnoresContentUnderIt()
    {
        QImage resting(200, 52, QImage::Format_ARGB32_Premultiplied);
        QImage over = resting;
        const QPalette palette;
        // Progress 0 is the bar at rest and 1 is the bar with content under it. Clearing to
        // transparent first keeps the earlier pass from showing through, and each painter ends
        // with its iteration, before the images are compared.
        for (auto [image, progress] : {std::pair{&resting, 0.0}, std::pair{&over, 1.0}}) {
            image->fill(Qt::transparent);
            QPainter painter(image);
            StainedGlassTopBar::paint(painter, QRectF(image->rect()), Theme::Style::Classic, progress, palette);
        }
        QCOMPARE(resting, over);
        for (auto [image, progress] : {std::pair{&resting, 0.0}, std::pair{&over, 1.0}}) {
            image->fill(Qt::transparent);
            QPainter painter(image);
            StainedGlassTopBar::paint(painter, QRectF(image->rect()), Theme::Style::StainedGlass, progress, palette);
        }
        QVERIFY(resting != over);
        // A point halfway along the bar and clear of its edges. The tolerance covers the rounding
        // of premultiplied eight-bit channels when pixelColor divides the alpha out again.
        const QColor smoky = over.pixelColor(100, 20);
        QVERIFY(qAbs(smoky.redF() - 0.16) < 0.03 && qAbs(smoky.alphaF() - 0.82) < 0.03);
    }

    // Switching the setting restyles what is already on screen: the styled pieces change at once and match
    // pieces built in the new style, while buttons, tiles and tags look the same in both.
    void styleSwitchRestylesOpenPieces()
    {
        // The fixture is declared before the window, so the preferences outlive the child widgets
        // built on them.
        ViewFixture fixture;
        Preferences &preferences = fixture.preferences();
        QWidget screen;
        screen.resize(420, 360);
        auto *backdrop = new StainedGlassBackground(preferences, &screen);
        backdrop->setGeometry(0, 0, 420, 120);
        auto *card = new GlassCard(preferences, 22, &screen);
        card->setGeometry(10, 130, 200, 80);
        auto *masthead = new QuilloryMasthead(preferences, QStringLiteral("Your shelf"), &screen);
        masthead->setGeometry(10, 220, 400, 80);
        auto *button = new SubtleButton(QStringLiteral("Next"), {Theme::amber(), true, true}, &screen);
        button->move(220, 130);
        auto *tile = new ActionTile(QStringLiteral("plus"), QStringLiteral("Add"), QStringLiteral("A friend"),
                                    Theme::emerald(), &screen);
        tile->setGeometry(220, 170, 190, 80);
        auto *tag = new GenreTag(QStringLiteral("Fiction"), &screen);
        tag->move(10, 310);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // Converting to one format lets the comparison depend on pixels alone, as images of
        // different formats do not compare equal.
        const auto image = [](QWidget *widget) {
            return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // The positions in this list are what the checks below index: 0 backdrop, 1 card, 2
        // button, 3 tile, 4 tag. The masthead is left out and checked through its title colour
        // instead.
        const auto grabAll = [&] {
            return QList<QImage>{image(backdrop), image(card), image(button), image(tile), image(tag)};
        };
        const QList<QImage> stained = grabAll();
        QCOMPARE(masthead->titleColour(), Theme::withOpacity(Theme::amber(), 0.8));
        preferences.setValue(Preferences::appearanceStyleKey, QStringLiteral("classic"));
        // Grabbed straight after the write, without returning to the event loop, so the pieces
        // must have taken the new style by the time setValue returns or when they are painted.
        const QList<QImage> classic = grabAll();
        QVERIFY(stained[0] != classic[0]);
        QVERIFY(stained[1] != classic[1]);
        QCOMPARE(stained[2], classic[2]);
        QCOMPARE(stained[3], classic[3]);
        QCOMPARE(stained[4], classic[4]);
        // In the classic style the title has no tint of its own and uses the text colour of the
        // masthead's palette.
        QCOMPARE(masthead->titleLabel()->palette().color(QPalette::WindowText),
                 masthead->palette().color(QPalette::WindowText));

        // A card built after the switch must match the one that lived through it; any leftover of
        // the old style would show here. It takes the same radius and size, or the images could
        // not be equal.
        GlassCard fresh(preferences, 22);
        fresh.resize(card->size());
        QCOMPARE(image(&fresh), classic[1]);

        // An unknown word also means stained glass, so this tests the way back and the fallback
        // together.
        preferences.setValue(Preferences::appearanceStyleKey, QStringLiteral("anything"));
        QCOMPARE(image(card), stained[1]);
        QCOMPARE(masthead->titleLabel()->palette().color(QPalette::WindowText),
                 Theme::withOpacity(Theme::amber(), 0.8));
    }

    void pressShowsAndSettlesBack()
    {
        // Sized to its hint because no layout does it for a button that stands alone.
        SubtleButton button(QStringLiteral("Go"), {Theme::emerald(), true, false});
        button.resize(button.sizeHint());
        const QImage resting = button.grab().toImage();
        QTest::mousePress(&button, Qt::LeftButton);
        // Waits out the press animation with 80 ms to spare; a grab taken earlier could catch a
        // frame in between. The same wait follows the release, where the image must return exactly
        // to the resting one.
        QTest::qWait(SubtleButtonStyle::pressAnimationMilliseconds + 80);
        const QImage pressed = button.grab().toImage();
        QTest::mouseRelease(&button, Qt::LeftButton);
        QVERIFY(resting != pressed);
        QTest::qWait(SubtleButtonStyle::pressAnimationMilliseconds + 80);
        QCOMPARE(button.grab().toImage(), resting);
        QCOMPARE(button.accessibleName(), QStringLiteral("Go"));
    }
};

// Widgets and pixel grabs need a QApplication, which this macro creates. The moc include below it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
