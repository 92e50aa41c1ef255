/*
 * Runs the open and save panels over a small window and inspects each from inside while the call
 * blocks. A timer queued beforehand fires in the panel's event loop, records its size, its date
 * column and its accessible rows, and rejects it so that the call can return. The checks then run
 * on the recorded values, after the panel has closed.
 */
#include "views/common/filepanels.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace tomekeeper;

// The open and save panels come up wide enough for their columns, and a cancelled panel chooses nothing.
class TestFilePanels : public QObject {
    Q_OBJECT

private slots:
    void panelsAreWideEnoughAndCancelChoosesNothing_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }

    void panelsAreWideEnoughAndCancelChoosesNothing()
    {
        QFETCH(bool, saving);
        QWidget window;
        window.resize(860, 580);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A default QSize is invalid, -1 by -1, so a run that finds no panel does not pass as one
        // of a real size.
        QSize seen;
        // Both widths start at 0, so a missing details view fails the strict comparison below: 0 >
        // 0 is false.
        int dateColumn = 0;
        int dateText = 0;
        int missingRows = 0;
        // This has to be queued before the panel opens, since the call below does not come back
        // until the panel is closed.
        QTimer::singleShot(0, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *panel = qobject_cast<QFileDialog *>(widget);
                if (!panel || !panel->isVisible())
                    continue;
                seen = panel->size();
                if (auto *details = panel->findChild<QTreeView *>(QStringLiteral("treeView"))) {
                    // Qt's file model has the columns name, size, type and date modified, so
                    // section 3 is the date.
                    dateColumn = details->header()->sectionSize(3);
                    // Day, month, hour and minute all have two digits here, which makes for a long
                    // short-format date.
                    dateText = details->fontMetrics().horizontalAdvance(details->locale().toString(
                        QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat));
                }
                // Every row a screen reader is told of is there to read.
                if (auto *list = panel->findChild<QListView *>(QStringLiteral("listView"))) {
                    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(list);
                    // A row with no interface adds one to the count; a list with no interface at
                    // all skips the loop.
                    for (int row = 0; rows && row < rows->childCount(); ++row)
                        missingRows += rows->child(row) ? 0 : 1;
                }
                panel->reject();
            }
        });
        const QString chosen = saving ? FilePanels::save(&window, QString(), QStringLiteral("Backup.json"),
                                                         QStringLiteral("JSON (*.json)"))
                                      : FilePanels::open(&window, QString(), QStringLiteral("JSON (*.json)"));
        QVERIFY(chosen.isEmpty());
        QVERIFY(seen.width() >= FilePanels::minimumWidth);
        QVERIFY(seen.height() >= FilePanels::minimumHeight);
        QVERIFY(dateColumn > dateText);
        QCOMPARE(missingRows, 0);
    }
};

QTEST_MAIN(TestFilePanels)
#include "tst_filepanels.moc"
