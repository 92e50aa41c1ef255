/*
 * Sends one click or one Return to the second row of a list and checks that the open callback runs
 * once, with that row. A test style sets whether a single click activates items, and each gesture
 * is tried under both settings. Where a click activates, a view can report both a click and an
 * activation for one gesture, which is how an item could open twice.
 */
#include "support/singleclickstyle.h"
#include "views/common/itemactivation.h"

#include <QListView>
#include <QStringListModel>
#include <QtTest>

using namespace tomekeeper;

class TestItemActivation : public QObject {
    Q_OBJECT

private slots:
    // A click or Return opens the item once, whichever way the desktop treats a single click.
    void opensOncePerGesture_data()
    {
        QTest::addColumn<bool>("clickActivates");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false << false;
        QTest::newRow("click where a click activates") << true << false;
        QTest::newRow("Return") << false << true;
        QTest::newRow("Return where a click activates") << true << true;
    }
    void opensOncePerGesture()
    {
        QFETCH(bool, clickActivates);
        QFETCH(bool, byKey);
        SingleClickStyle style(clickActivates);
        QStringListModel model({QStringLiteral("Emma"), QStringLiteral("Dune")});
        QListView view;
        // The view does not take ownership of the style, which is declared first so that it
        // outlives the view.
        view.setStyle(&style);
        view.setModel(&model);
        QList<int> opened;
        ItemActivation::connect(&view, &view, [&](const QModelIndex &index) { opened.append(index.row()); });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(ItemActivation::clickActivates(&view), clickActivates);

        const QModelIndex dune = model.index(1, 0);
        if (byKey) {
            // Return acts on the current item, so row 1 has to be made current before the key is
            // sent.
            view.setFocus();
            view.setCurrentIndex(dune);
            QTest::keyClick(&view, Qt::Key_Return);
        } else {
            // visualRect is in viewport coordinates, so the click goes to the viewport and not to
            // the view.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(dune).center());
        }
        // Comparing the whole list catches a missed, a wrong and a doubled opening at once; a
        // double would read {1, 1}.
        QCOMPARE(opened, QList<int>{1});
    }
};

QTEST_MAIN(TestItemActivation)
#include "tst_itemactivation.moc"
