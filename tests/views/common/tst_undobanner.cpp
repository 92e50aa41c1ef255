/*
 * Checks the lifetime of the undo banner, which holds one book from show() until clear() or its
 * time limit, when item() turns null. The timing tests overlap two showings, so that the first
 * one's deadline passes while the second still has time left.
 */
#include "models/book.h"
#include "views/common/undobanner.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace tomekeeper {

class TestUndoBanner : public QObject {
    Q_OBJECT

private slots:
    void goesWhenItsTimeRunsOut()
    {
        // Declared before the banner, which hands back this same pointer, so the book outlives it.
        Book book;
        UndoBanner banner(50ms);
        banner.show(&book);
        QCOMPARE(banner.item(), &book);
        QTRY_COMPARE(banner.item(), nullptr);
    }

    void anEarlierReturnsTimerLeavesALaterBannerAlone()
    {
        Book first;
        Book second;
        const auto lifetime = 400ms;
        // With 400 ms per showing, the check comes about 500 ms after the first show and 250 ms
        // after the second: only the first deadline has passed.
        UndoBanner banner(lifetime);
        banner.show(&first);
        QTest::qWait(250);
        QElapsedTimer sinceSecondShow;
        sinceSecondShow.start();
        banner.show(&second);
        QTest::qWait(250);
        // A wait can overrun on a loaded machine. Once the second showing's own time is up, an
        // empty banner proves nothing, so the test is skipped rather than failed.
        if (sinceSecondShow.elapsed() >= lifetime.count())
            QSKIP("the machine was too busy to tell the two timers apart");
        QCOMPARE(banner.item(), &second);
    }

    // Return, Undo, Return again: the first return's timer must not cut the second banner short.
    void theSameRecordShownAgainGetsItsFullTime()
    {
        Book book;
        const auto lifetime = 400ms;
        UndoBanner banner(lifetime);
        banner.show(&book);
        banner.clear();
        QTest::qWait(250);
        QElapsedTimer sinceSecondShow;
        sinceSecondShow.start();
        banner.show(&book);
        QTest::qWait(250); // the first showing's time has run out by now
        if (sinceSecondShow.elapsed() >= lifetime.count())
            QSKIP("the machine was too busy to tell the two timers apart");
        QCOMPARE(banner.item(), &book);
        // The full time must still end: the restarted showing expires by itself.
        QTRY_COMPARE(banner.item(), nullptr);
    }
};

} // namespace tomekeeper

// No window is made, so a core application is enough; its event loop drives the timers.
QTEST_GUILESS_MAIN(tomekeeper::TestUndoBanner)
#include "tst_undobanner.moc"
