/*
 * Asks Qt's accessibility layer what a screen reader would learn from a combo box. The custom
 * support is installed once, then the tests query the interface of a real combo box and compare
 * its name, value, text and selected list item. Two helpers read the current choice by the two
 * routes open to a reader, the text interface and the list child, and the tests expect both to
 * agree after each change of index.
 */
#include "views/common/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QtTest>

using namespace tomekeeper;

// Combo boxes read as their label, with the chosen entry as their value, text and selected item.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    // This has to run before the first query, since Qt keeps the interface it once made for an
    // object and would go on returning the stock one.
    void initTestCase() { Accessibility::install(); }

    void comboBoxIsNamedByItsLabel_data()
    {
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("buddy label") << QString() << QStringLiteral("Theme") << QStringLiteral("Theme");
        QTest::newRow("accessible name") << QStringLiteral("Borrower") << QString() << QStringLiteral("Borrower");
        // With no label and no accessible name, the name falls back to the current entry, so it
        // equals the value.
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
            // A row holding just the field creates no label, so nothing but the accessible name
            // can name the box.
            form->addRow(combo);
        } else {
            auto *caption = new QLabel(label, &window);
            // The buddy has to be set by hand: QFormLayout links label and field itself when given
            // the label as a string, but not when given a widget.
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
        QCOMPARE(choiceAsText(access), QStringLiteral("Classic"));
        QCOMPARE(selectedItems(access), QStringList{QStringLiteral("Classic")});

        QVERIFY(access->actionInterface());
        // Opening the popup through the accessible action has to work like a click: the list
        // becomes visible, the state turns to expanded, and child 0 is the popup's own view.
        access->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(combo->view()->isVisible());
        QVERIFY(access->state().expanded);
        QCOMPARE(access->child(0)->object(), combo->view());
        combo->hidePopup();
    }

    // A screen reader reads the choice as the box's text or as its list's selected item; both follow it.
    void choiceIsReadAsTextAndSelectedItem_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::newRow("choices only") << false;
        QTest::newRow("editable") << true;
    }
    void choiceIsReadAsTextAndSelectedItem()
    {
        QFETCH(bool, editable);
        QComboBox combo;
        combo.setAccessibleName(QStringLiteral("Default lending period"));
        combo.setEditable(editable);
        combo.addItems({QStringLiteral("1 week"), QStringLiteral("2 weeks"), QStringLiteral("3 weeks")});
        combo.setCurrentIndex(1);
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&combo);
        QCOMPARE(choiceAsText(access), QStringLiteral("2 weeks"));
        QCOMPARE(selectedItems(access), QStringList{QStringLiteral("2 weeks")});
        QAccessibleTextInterface *text = access->textInterface();
        // The end offset is exclusive, so (0, 1) of "2 weeks" is the single character "2". The
        // text counts as unselected even though its list item is selected.
        QCOMPARE(text->text(0, 1), QStringLiteral("2"));
        QCOMPARE(text->selectionCount(), 0);

        // The interface pointer from before the change is kept on purpose: it must read the box
        // live and not hold a copy of the old choice.
        combo.setCurrentIndex(2);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Default lending period"));
        QCOMPARE(choiceAsText(access), QStringLiteral("3 weeks"));
        QCOMPARE(selectedItems(access), QStringList{QStringLiteral("3 weeks")});

        // No choice: no text and nothing selected.
        combo.setCurrentIndex(-1);
        QCOMPARE(choiceAsText(access), QString());
        QCOMPARE(selectedItems(access), QStringList());
    }

private:
    // Returns the whole text, or a marker when there is no text interface, so that a missing
    // interface cannot pass for the empty text of a box without a choice.
    static QString choiceAsText(QAccessibleInterface *access)
    {
        QAccessibleTextInterface *text = access->textInterface();
        return text ? text->text(0, text->characterCount()) : QStringLiteral("<no text>");
    }

    // The names of the items the box's list marks selected.
    static QStringList selectedItems(QAccessibleInterface *access)
    {
        QStringList names;
        QAccessibleInterface *list = access->child(0);
        // A missing list ends the loop at once and gives no names, and a null child is passed
        // over.
        for (int i = 0; list && i < list->childCount(); ++i) {
            if (QAccessibleInterface *item = list->child(i); item && item->state().selected)
                names << item->text(QAccessible::Name);
        }
        return names;
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
