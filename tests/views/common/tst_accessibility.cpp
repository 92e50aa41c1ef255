#include "views/common/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QtTest>

using namespace tomekeeper;

// Combo boxes read as their label, with the chosen entry as their value.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Accessibility::install(); }

    void comboBoxIsNamedByItsLabel_data()
    {
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("buddy label") << QString() << QStringLiteral("Theme") << QStringLiteral("Theme");
        QTest::newRow("accessible name") << QStringLiteral("Borrower") << QString() << QStringLiteral("Borrower");
        QTest::newRow("neither") << QString() << QString() << QStringLiteral("Classic");
    }

    void comboBoxIsNamedByItsLabel()
    {
        QFETCH(QString, accessibleName);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QWidget window;
        auto *form = new QFormLayout(&window);
        auto *combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("Stained Glass"), QStringLiteral("Classic")});
        combo->setCurrentIndex(1);
        combo->setAccessibleName(accessibleName);
        if (label.isEmpty()) {
            form->addRow(combo);
        } else {
            auto *caption = new QLabel(label, &window);
            caption->setBuddy(combo);
            form->addRow(caption, combo);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::ComboBox);
        QCOMPARE(access->text(QAccessible::Name), name);
        QCOMPARE(access->text(QAccessible::Value), QStringLiteral("Classic"));

        QVERIFY(access->actionInterface());
        access->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(combo->view()->isVisible());
        QVERIFY(access->state().expanded);
        QCOMPARE(access->child(0)->object(), combo->view());
        combo->hidePopup();
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
