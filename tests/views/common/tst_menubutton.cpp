/*
 * Attaches a menu to a tool button and checks that it opens by three routes: two accessibility
 * actions and the space key. Each row carries the name of an action, and an empty name stands for
 * the key. The menu is closed again as soon as it has opened, because a popup can run an event
 * loop of its own and hold up the press that opened it.
 */
#include "views/common/menubutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace tomekeeper;

// A menu button opens its menu however it is pressed: by a screen reader's actions and by the keyboard.
class TestMenuButton : public QObject {
    Q_OBJECT

private slots:
    void everyPressOpensTheMenu_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press action") << QAccessibleActionInterface::pressAction();
        QTest::newRow("show menu action") << QAccessibleActionInterface::showMenuAction();
        QTest::newRow("space key") << QString();
    }

    void everyPressOpensTheMenu()
    {
        QFETCH(QString, how);
        QWidget window;
        auto *button = new QToolButton(&window);
        button->setAccessibleName(QStringLiteral("Pick a common location"));
        auto *menu = new QMenu(button);
        menu->addAction(QStringLiteral("Bookshelf"));
        MenuButton::attach(button, menu);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // StrongFocus lets the button take focus by Tab as well as by click.
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);

        bool opened = false;
        connect(menu, &QMenu::aboutToShow, this, [&] {
            opened = true;
            // aboutToShow comes before the menu is visible, so the close is put off until the
            // event loop runs again.
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        if (how.isEmpty()) {
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
            QVERIFY(access && access->actionInterface());
            // doAction returns nothing, so an action that is not offered has to be caught before
            // it is called.
            QVERIFY(access->actionInterface()->actionNames().contains(how));
            access->actionInterface()->doAction(how);
        }
        QTRY_VERIFY(opened);
    }
};

QTEST_MAIN(TestMenuButton)
#include "tst_menubutton.moc"
