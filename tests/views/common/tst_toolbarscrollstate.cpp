/*
 * Checks how a scrolling view tells the top bar whether content lies beneath it.
 * ScrollOffsetReporter turns a scroll position into a yes or no and writes it to a
 * ToolbarScrollState, which signals only when the answer changes. The tests cover the threshold,
 * the signal count, the whole path from a real scroll bar, and what happens when the view is
 * hidden or deleted.
 */
#include "views/common/scrolloffsetreporter.h"
#include "views/common/toolbarscrollstate.h"

#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

using namespace tomekeeper;

// Whether content lies under the top bar, as scrolling screens report it.
class TestToolbarScrollState : public QObject {
    Q_OBJECT

private slots:
    void moreThanFourPixelsIsUnderTheBar_data()
    {
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<bool>("over");
        QTest::newRow("at rest") << 0.0 << 0.0 << false;
        QTest::newRow("exactly 4") << 4.0 << 0.0 << false;
        QTest::newRow("4.5") << 4.5 << 0.0 << true;
        // Offset and inset are added before the comparison: 2 + 3 = 5 is over 4, though neither
        // number is on its own.
        QTest::newRow("inset counts") << 2.0 << 3.0 << true;
        QTest::newRow("pulled down past the top") << -20.0 << 0.0 << false;
    }
    void moreThanFourPixelsIsUnderTheBar()
    {
        QFETCH(qreal, offset);
        QFETCH(qreal, inset);
        QFETCH(bool, over);
        QCOMPARE(ScrollOffsetReporter::isOverContent(offset, inset), over);
    }

    void signalsOnlyOnChange()
    {
        ToolbarScrollState state;
        QVERIFY(!state.isOverContent());
        QSignalSpy changed(&state, &ToolbarScrollState::isOverContentChanged);
        // Repeats the initial value, so it must stay silent. Of the four writes only the second
        // and the fourth change anything, hence two signals.
        state.setOverContent(false);
        state.setOverContent(true);
        state.setOverContent(true);
        state.setOverContent(false);
        QCOMPARE(changed.count(), 2);
    }

    void scrollingReportsAndLeavingClears()
    {
        ToolbarScrollState state;
        QSignalSpy changed(&state, &ToolbarScrollState::isOverContentChanged);
        // Made on the heap so the test can delete it while the state lives on.
        auto *area = new QScrollArea;
        auto *page = new QWidget;
        // The page is far taller than the 300-pixel area, which gives the scroll bar room for each
        // value set below.
        page->setMinimumSize(200, 2000);
        area->setWidget(page);
        area->resize(200, 300);
        ScrollOffsetReporter::attach(area, state);
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area));

        QScrollBar *bar = area->verticalScrollBar();
        bar->setValue(4);
        QVERIFY(!state.isOverContent());
        bar->setValue(5);
        QVERIFY(state.isOverContent());
        bar->setValue(300);
        bar->setValue(0);
        QVERIFY(!state.isOverContent());
        // Scrolling within the same answer writes nothing.
        QCOMPARE(changed.count(), 2);

        // Leaves the bar scrolled before hiding: hiding must clear the answer, and showing must
        // restore it from the unchanged position, with no scroll event to prompt it.
        bar->setValue(100);
        QVERIFY(state.isOverContent());
        area->hide();
        QVERIFY(!state.isOverContent());
        area->show();
        QVERIFY(state.isOverContent());
        // Deleting the view while it is scrolled must clear the state too, or the bar would keep
        // the look of a screen that is gone.
        delete area;
        QVERIFY(!state.isOverContent());
    }

    void itemViewsAreMeasuredInPixels()
    {
        ToolbarScrollState state;
        QStringListModel model;
        QStringList rows;
        for (int row = 0; row < 500; ++row)
            rows << QStringLiteral("Row %1").arg(row);
        model.setStringList(rows);
        QListView view;
        view.setModel(&model);
        view.resize(200, 200);
        ScrollOffsetReporter::attach(&view, state);
        // Item views may scroll by whole items, where a value of 3 would mean three rows rather
        // than three pixels. attach() therefore switches the mode, so the four-pixel limit keeps
        // its meaning.
        QCOMPARE(view.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(3);
        QVERIFY(!state.isOverContent());
        view.verticalScrollBar()->setValue(40);
        QVERIFY(state.isOverContent());
    }
};

QTEST_MAIN(TestToolbarScrollState)
#include "tst_toolbarscrollstate.moc"
