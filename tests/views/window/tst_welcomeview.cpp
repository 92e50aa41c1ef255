/*
 * Tests the walkthrough at three levels: the Walkthrough model with its page arithmetic, the
 * WelcomeView dialog that drives it through buttons and the Return key, and the CreatorSupportView
 * block shown on the last page. The dialog tests watch the launch setting in the fixture's
 * preferences: skipping or finishing turns it off, while moving between pages or opening a link
 * leaves it unwritten. URL handlers installed for the whole run send opened links to a
 * LinkCatcher, so no browser starts.
 */
#include "support/viewfixture.h"
#include "views/common/appart.h"
#include "views/common/subtlebutton.h"
#include "views/common/theme.h"
#include "views/profile/creatorsupportlinks.h"
#include "views/profile/creatorsupportview.h"
#include "views/window/pageindicator.h"
#include "views/window/walkthrough.h"
#include "views/window/welcomeview.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// Receives the links the support block opens instead of a browser.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Keeps the order of opening and gathers links across tests, so a test that reads it clears it
    // first.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls the handler by name through the meta-object system, so this must stay
    // a slot called open that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// The six-page walkthrough and the support block on its last page.
class TestWelcomeView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both schemes are caught, so a link is recorded whether it uses https or http.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_links, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_links, "open");
    }
    void cleanupTestCase()
    {
        // The handlers point at m_links, a member of this object, so they are taken out before it
        // goes away.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    void pages()
    {
        Walkthrough walk;
        QCOMPARE(walk.pageCount(), 6);
        QCOMPARE(walk.step().title, QStringLiteral("Welcome to Quillory: Hollin Edition"));
        QCOMPARE(walk.step().subtitle, QStringLiteral("A calm place to keep track of the books you own, love, and "
                                                      "lend. Here\u2019s the quick tour."));
        QCOMPARE(walk.steps()[3].icon, QStringLiteral("person.2.fill"));
        QCOMPARE(walk.steps()[5].title, QStringLiteral("Support Quillory"));
        QCOMPARE(walk.steps()[5].tint, Theme::violet());
    }

    void buttonsAndIndicatorFollowThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("forward");
        QTest::addColumn<bool>("support");
        QTest::addColumn<QString>("indicator");
        // Pages count from 0 in the model but from 1 in the label: page 0 reads "Page 1 of 6".
        QTest::newRow("1") << 0 << true << "Next" << false << "Page 1 of 6";
        QTest::newRow("3") << 2 << false << "Next" << false << "Page 3 of 6";
        QTest::newRow("6") << 5 << false << "Start Quillory" << true << "Page 6 of 6";
    }
    void buttonsAndIndicatorFollowThePage()
    {
        QFETCH(int, page);
        QFETCH(bool, skip);
        QFETCH(QString, forward);
        QFETCH(bool, support);
        QFETCH(QString, indicator);
        Walkthrough walk;
        for (int step = 0; step < page; ++step)
            walk.next();
        QCOMPARE(walk.page(), page);
        QCOMPARE(walk.showsSkip(), skip);
        // Skip and Back exclude each other: the first page offers Skip, later ones offer Back.
        QCOMPARE(walk.showsBack(), !skip);
        QCOMPARE(walk.forwardTitle(), forward);
        QCOMPARE(walk.showsSupportBlock(), support);
        QCOMPARE(walk.indicatorLabel(), indicator);
        QCOMPARE(walk.isLastPage(), page == 5);
        // The argument says whether a picture is available. Even then it belongs to the first page
        // alone, and without one no page shows it.
        QCOMPARE(walk.showsPicture(true), page == 0);
        QVERIFY(!walk.showsPicture(false));
        // The ends hold.
        for (int step = 0; step < 10; ++step)
            walk.next();
        // Ten steps from any of the tested pages go past the end, so the page must stop at 5; ten
        // back must likewise stop at 0.
        QCOMPARE(walk.page(), 5);
        for (int step = 0; step < 10; ++step)
            walk.back();
        QCOMPARE(walk.page(), 0);
    }

    // The sheet never hangs below its window: a window of the default size grows to hold it.
    void windowGrowsToHoldTheSheet()
    {
        ViewFixture fixture;
        QWidget window;
        window.resize(860, 580);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The view is a child of the window and is declared after it, so it is destroyed first and
        // the window does not delete it a second time.
        WelcomeView view(fixture.preferences(), &window);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The window started 580 high, so any gain comes from making room for the sheet. The
        // checks after it make sure that the sheet was not squeezed below its minimum instead.
        QVERIFY(window.height() > 580);
        QVERIFY(view.height() <= window.height());
        QVERIFY(view.height() >= view.minimumHeight());
        QCOMPARE(view.width(), WelcomeView::preferredSize.width());
    }

    void movingAroundLeavesTheSettingAlone()
    {
        ViewFixture fixture;
        WelcomeView view(fixture.preferences());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.size(), WelcomeView::preferredSize);
        auto *forward = view.findChild<QPushButton *>(QStringLiteral("forwardButton"));
        auto *back = view.findChild<QPushButton *>(QStringLiteral("backButton"));
        auto *skip = view.findChild<QPushButton *>(QStringLiteral("skipButton"));
        auto *indicator = view.findChild<PageIndicator *>(QStringLiteral("pageIndicator"));
        auto *support = view.findChild<QWidget *>(QStringLiteral("supportCard"));
        QVERIFY(forward && back && skip && indicator && support);
        // isVisible() is true just when the parents are shown as well, so these checks make sense
        // only once the view is on screen.
        QVERIFY(skip->isVisible() && !back->isVisible() && !support->isVisible());

        forward->click();
        forward->click();
        // Two clicks from page 0 lead to page 2, which the indicator calls page 3.
        QCOMPARE(view.walkthrough().page(), 2);
        QVERIFY(!skip->isVisible() && back->isVisible());
        QCOMPARE(indicator->accessibleName(), QStringLiteral("Page 3 of 6"));
        // The third capsule is the wide one, in amber.
        const QList<QRectF> capsules = indicator->capsules();
        QCOMPARE(capsules.size(), 6);
        QCOMPARE(capsules[2].width(), PageIndicator::wide);
        QCOMPARE(capsules[0].width(), PageIndicator::dot);
        QCOMPARE(view.walkthrough().step().tint, Theme::amber());
        back->click();
        QCOMPARE(view.walkthrough().page(), 1);
        // Asks whether the key was stored at all; reading the setting could not tell an untouched
        // default from a written value.
        QVERIFY(!fixture.preferences().contains(Preferences::showWelcomeOnLaunchKey));
        QVERIFY(view.isVisible());
    }

    void returnMovesOnAndEndsOnTheLastPage()
    {
        ViewFixture fixture;
        WelcomeView view(fixture.preferences());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Five presses go from page 0 to page 5 with the dialog open; the sixth, after the loop,
        // accepts and closes it.
        for (int page = 1; page <= 5; ++page) {
            QTest::keyClick(&view, Qt::Key_Return);
            QCOMPARE(view.walkthrough().page(), page);
            QVERIFY(view.isVisible());
        }
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("supportCard"))->isVisible());
        QCOMPARE(view.findChild<QPushButton *>(QStringLiteral("forwardButton"))->text(),
                 QStringLiteral("Start Quillory"));
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(!view.isVisible());
        QCOMPARE(view.result(), int(QDialog::Accepted));
        // Checks the stored value itself, and the next line checks what the accessor makes of it.
        QCOMPARE(fixture.preferences().value(Preferences::showWelcomeOnLaunchKey).toBool(), false);
        QVERIFY(!fixture.preferences().showWelcomeOnLaunch());
    }

    void skipTurnsTheLaunchSettingOff()
    {
        ViewFixture fixture;
        WelcomeView view(fixture.preferences());
        view.show();
        view.findChild<QPushButton *>(QStringLiteral("skipButton"))->click();
        QVERIFY(!view.isVisible());
        QVERIFY(!fixture.preferences().showWelcomeOnLaunch());

        // Opened again, as from the profile screen, it starts on page 1.
        WelcomeView again(fixture.preferences());
        // The page belongs to the view's own walkthrough and is not remembered in the preferences.
        QCOMPARE(again.walkthrough().page(), 0);
    }

    void firstPageShowsTheSymbolTileWithoutThePicture()
    {
        // With the picture bundled the first page would show that instead of the tile, so there is
        // nothing to test here.
        if (AppArt::woodcut())
            QSKIP("this build bundles the picture");
        ViewFixture fixture;
        WelcomeView view(fixture.preferences());
        const QLabel *picture = view.findChild<QLabel *>(QStringLiteral("pagePicture"));
        QVERIFY(picture);
        // The size is measured in device-independent pixels, so it is 96 by 96 on a high-density
        // screen too, where the pixmap holds more real pixels.
        QCOMPARE(picture->pixmap().deviceIndependentSize(), QSizeF(96, 96));
    }

    void supportBlockIntroductionIsOptional()
    {
        // The first argument selects the compact layout and the second the introduction, as the
        // spacing of 12 against 8 and the missing headline show.
        CreatorSupportView plain(false, false);
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("supportHeadline")));
        CreatorSupportView introduced(false, true);
        QCOMPARE(introduced.findChild<QLabel *>(QStringLiteral("supportHeadline"))->text(),
                 QStringLiteral("Enjoying Quillory?"));
        QCOMPARE(introduced.layout()->spacing(), 12);
        CreatorSupportView compact(true, true);
        QCOMPARE(compact.layout()->spacing(), 8);
        QCOMPARE(compact.findChild<QLabel *>(QStringLiteral("supportIntroduction"))->font().pixelSize(),
                 int(Theme::pixelSize(Theme::TextStyle::Caption)));
        QCOMPARE(introduced.findChild<QLabel *>(QStringLiteral("supportOfflineNote"))->text(),
                 QStringLiteral("Completely optional. Links open in your browser; Quillory stays offline."));
    }

    void buttonsStackWhenTheyDoNotFit()
    {
        CreatorSupportView block(false, false);
        // Wide enough for both buttons in one row; the later width of 150 is not, so they must
        // share an x and differ in y.
        block.resize(600, 200);
        block.show();
        QVERIFY(QTest::qWaitForWindowExposed(&block));
        QVERIFY(block.buttonsSideBySide());
        QCOMPARE(block.youtubeButton()->y(), block.instagramButton()->y());
        block.resize(150, 300);
        // The new arrangement may come with a later layout pass, so the check is repeated while
        // events are processed.
        QTRY_VERIFY(!block.buttonsSideBySide());
        QTRY_VERIFY(block.youtubeButton()->y() < block.instagramButton()->y());
        QCOMPARE(block.youtubeButton()->x(), block.instagramButton()->x());
    }

    void linksOpenInTheBrowserAndChangeNothingElse()
    {
        m_links.opened.clear();
        ViewFixture fixture;
        WelcomeView view(fixture.preferences());
        view.show();
        // Five clicks reach the last page, where the support block is visible; a sixth would close
        // the dialog.
        for (int page = 0; page < 5; ++page)
            view.findChild<QPushButton *>(QStringLiteral("forwardButton"))->click();
        auto *support = view.findChild<CreatorSupportView *>();
        QVERIFY(support);
        QCOMPARE(support->youtubeButton()->toolTip(), QStringLiteral("Open Corvane on YouTube in your browser"));
        QCOMPARE(support->instagramButton()->toolTip(), CreatorSupportView::instagramToolTip());
        QVERIFY(CreatorSupportView::instagramToolTip().startsWith(QStringLiteral("Open @")));
        support->youtubeButton()->click();
        support->instagramButton()->click();
        // Compares the whole list, so a missing link, a doubled one or swapped buttons would fail.
        QCOMPARE(m_links.opened, (QList<QUrl>{CreatorSupportLinks::youtube(), CreatorSupportLinks::instagram()}));
        QVERIFY(view.isVisible());
        QVERIFY(!fixture.preferences().contains(Preferences::showWelcomeOnLaunchKey));
        for (const QUrl &url : m_links.opened)
            QVERIFY(url.isValid() && !url.isRelative() && url.scheme().startsWith(QLatin1String("http")));
    }

private:
    // A member rather than a local, because the URL handlers use it from initTestCase() to
    // cleanupTestCase().
    LinkCatcher m_links;
};

// The tests show real widgets, which need the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(TestWelcomeView)
#include "tst_welcomeview.moc"
