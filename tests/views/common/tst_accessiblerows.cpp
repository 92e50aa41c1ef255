/*
 * Checks that buttons which are painted in item view rows, and so are not widgets, show up in the
 * accessibility tree. A view is given a callback that returns the buttons of a row; the tests then
 * walk from list to row to button through Qt's accessible interfaces and press them. Presses are
 * recorded as text, which shows both that the action ran and for which row. The list tests share a
 * three-row model and view made in init(), while the tree test builds its own.
 */
#include "views/common/accessiblerows.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QListView>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTreeView>
#include <QtTest>

using namespace tomekeeper;

// A list whose painted row buttons reach a screen reader as buttons it can press.
class TestAccessibleRows : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_model = std::make_unique<QStringListModel>(QStringList{"Dune", "Emma", "Ulysses"});
        m_view = std::make_unique<QListView>();
        m_view->setModel(m_model.get());
        m_pressed.clear();
        // The callback gets an index and returns that row's buttons: name, action, rectangle and
        // whether the button is enabled. The action captures the title by value, because the index
        // it came from may be stale once the model changes.
        AccessibleRows::attach(m_view.get(), [this](const QModelIndex &index) {
            QList<AccessibleRows::Button> buttons;
            const QString title = index.data().toString();
            buttons.append({QStringLiteral("Lend"), [this, title] { m_pressed << "Lend " + title; }, QRect(), true});
            // The last row's second button is painted dimmed.
            buttons.append({QStringLiteral("Delete"), [this, title] { m_pressed << "Delete " + title; }, QRect(),
                            index.row() != 2});
            return buttons;
        });
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void cleanup()
    {
        // The view goes before the model, so it never points at a model that is already gone.
        m_view.reset();
        m_model.reset();
    }

    void rowsAreItemsWithButtons()
    {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 3);
        QAccessibleInterface *row = list->child(1);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::ListItem);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Emma"));
        // Parent and child index are checked in both directions, since a screen reader moves up
        // and sideways as well as down.
        QCOMPARE(row->parent(), list);
        QCOMPARE(list->indexOfChild(row), 1);
        QCOMPARE(row->childCount(), 2);
        QAccessibleInterface *lend = row->child(0);
        QCOMPARE(lend->role(), QAccessible::Button);
        QCOMPARE(lend->text(QAccessible::Name), QStringLiteral("Lend"));
        QCOMPARE(lend->parent(), row);
        QCOMPARE(row->indexOfChild(lend), 0);
        // The callback gave an empty rectangle, yet the button must still report a place inside
        // its row.
        QVERIFY(row->rect().contains(lend->rect().center()));
        // Asked again, the same interfaces come back.
        QCOMPARE(list->child(1), row);
        QCOMPARE(row->child(0), lend);
    }

    void pressingAButtonDoesWhatAClickDoes()
    {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
        QAccessibleInterface *lend = list->child(0)->child(0);
        QVERIFY(lend->actionInterface());
        QCOMPARE(lend->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
        lend->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QAccessibleInterface *dimmed = list->child(2)->child(1);
        QVERIFY(dimmed->state().disabled);
        QVERIFY(dimmed->actionInterface()->actionNames().isEmpty());
        // The dimmed button offers no action names, but a client may send a press anyway. It must
        // do nothing, so the record below holds the press on Dune's button alone.
        dimmed->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_pressed, QStringList{"Lend Dune"});
    }

    void rowsFollowTheModel()
    {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(m_view.get());
        QAccessibleInterface *emma = list->child(1);
        QCOMPARE(emma->text(QAccessible::Name), QStringLiteral("Emma"));
        // Removing Dune moves Emma to row 0 and Ulysses to row 1. The press two lines on must
        // therefore record Ulysses: the row's buttons have to follow the model and not the old
        // position.
        m_model->removeRows(0, 1);
        QCOMPARE(list->childCount(), 2);
        QCOMPARE(list->child(0)->text(QAccessible::Name), QStringLiteral("Emma"));
        list->child(1)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        m_model->setStringList({});
        QCOMPARE(list->childCount(), 0);
        // With the model emptied, asking for a child gives null and not the interface of a former
        // row.
        QVERIFY(!list->child(0));
        QCOMPARE(m_pressed, QStringList{"Lend Ulysses"});
    }

    // A tree reads as one list in the order shown: a row, then its rows while it is expanded.
    void treeRowsReadInTheOrderShown()
    {
        QStandardItemModel model;
        auto *gifts = new QStandardItem(QStringLiteral("Gifts"));
        gifts->appendRow(new QStandardItem(QStringLiteral("Dune")));
        auto *later = new QStandardItem(QStringLiteral("Later"));
        later->appendRow(new QStandardItem(QStringLiteral("Ulysses")));
        model.appendRow(new QStandardItem(QStringLiteral("Emma")));
        model.appendRow(gifts);
        model.appendRow(later);
        QTreeView tree;
        tree.setModel(&model);
        // Gifts is open and Later stays closed, so Dune is reachable in the flat list and Ulysses
        // is not.
        tree.expand(gifts->index());
        QStringList pressed;
        AccessibleRows::attach(&tree, [&pressed](const QModelIndex &index) {
            const QString title = index.data().toString();
            return QList<AccessibleRows::Button>{
                {QStringLiteral("Open"), [&pressed, title] { pressed << title; }, QRect(), true}};
        });
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&tree);
        QStringList names;
        // The tree's nesting is flattened: Emma 0, Gifts 1, Dune 2, Later 3. Dune is a child in
        // the model but a direct child of the list here.
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"Emma", "Gifts", "Dune", "Later"}));
        QAccessibleInterface *dune = list->child(2);
        QCOMPARE(list->indexOfChild(dune), 2);
        // Accessible rectangles and childAt() both use screen coordinates, so the centre of a row
        // must lead back to that row.
        QCOMPARE(list->childAt(dune->rect().center().x(), dune->rect().center().y()), dune);
        dune->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pressed, QStringList{"Dune"});

        // Opening Later adds Ulysses at the end, index 4. The interface taken for Dune earlier
        // stays valid and keeps index 2, as nothing above it changed.
        tree.expand(later->index());
        QCOMPARE(list->childCount(), 5);
        QCOMPARE(list->child(4)->text(QAccessible::Name), QStringLiteral("Ulysses"));
        QCOMPARE(list->indexOfChild(dune), 2);
    }

private:
    std::unique_ptr<QStringListModel> m_model;
    std::unique_ptr<QListView> m_view;
    QStringList m_pressed;
};

QTEST_MAIN(TestAccessibleRows)
#include "tst_accessiblerows.moc"
