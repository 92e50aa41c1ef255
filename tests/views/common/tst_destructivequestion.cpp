/*
 * Opens a real message box over a shown parent, answers it in one of five ways, and checks that a
 * single button click is reported, which counts as a yes for the destructive button alone. The
 * data rows name the answer as a string, and the test turns that string into a key press or a
 * click. The box is wired to a counter before it opens, then checked for its texts and roles,
 * answered, and expected to delete itself. A second test builds a box with no message and never
 * opens it.
 */
#include "views/common/destructivequestion.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// The question before a removal: only a click on its destructive button answers yes.
class TestDestructiveQuestion : public QObject {
    Q_OBJECT

private slots:
    void onlyTheDestructiveButtonConfirms_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("confirms");
        QTest::newRow("Return") << "return" << false;
        QTest::newRow("Enter") << "enter" << false;
        QTest::newRow("Return on the focused destructive button") << "return on destructive" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("a click on the destructive button") << "click" << true;
    }
    void onlyTheDestructiveButtonConfirms()
    {
        QFETCH(QString, answer);
        QFETCH(bool, confirms);
        QWidget parent;
        parent.show();
        const DestructiveQuestion question = DestructiveQuestion::make(
            &parent, QStringLiteral("question"), QStringLiteral("Remove <b>Bo</b>?"),
            QStringLiteral("Nothing else goes."), QStringLiteral("Remove Friend"), QStringLiteral("removeButton"));
        // The guarded pointer turns null when the box is destroyed, which is how the test sees at
        // the end that the answered box was freed.
        QPointer<QMessageBox> box(question.box);
        QPushButton *destructive = question.action;
        int answers = 0;
        bool confirmed = false;
        // The signal also fires for answers given by key: Escape arrives here as a click on
        // Cancel, so it is counted like the others.
        connect(box, &QMessageBox::buttonClicked, this, [&](QAbstractButton *clicked) {
            ++answers;
            confirmed = clicked == destructive;
        });
        box->open();
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Remove <b>Bo</b>?"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Remove <b>Bo</b>?"));
        QCOMPARE(box->informativeText(), QStringLiteral("Nothing else goes."));
        QCOMPARE(destructive->text(), QStringLiteral("Remove Friend"));
        QCOMPARE(box->objectName(), QStringLiteral("question"));
        QCOMPARE(box->findChild<QPushButton *>(QStringLiteral("removeButton")), destructive);
        QCOMPARE(box->buttonRole(destructive), QMessageBox::DestructiveRole);
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));

        if (answer == QStringLiteral("return")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (answer == QStringLiteral("enter")) {
            QTest::keyClick(box, Qt::Key_Enter);
        } else if (answer == QStringLiteral("return on destructive")) {
            // A focused push button in a dialog normally takes Return as a click, so this is the
            // case where the key could slip through as a yes.
            destructive->setFocus();
            QTest::keyClick(destructive, Qt::Key_Return);
        } else if (answer == QStringLiteral("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            destructive->click();
        }
        QTRY_VERIFY(box.isNull());
        // None would mean the box closed without a button, two that one gesture was handled twice.
        QCOMPARE(answers, 1);
        QCOMPARE(confirmed, confirms);
    }

    void noMessageLeavesNoInformativeText()
    {
        const DestructiveQuestion question =
            DestructiveQuestion::make(nullptr, QStringLiteral("question"), QStringLiteral("Remove “Dune”?"), QString(),
                                      QStringLiteral("Remove"), QStringLiteral("removeButton"));
        QVERIFY(question.box->informativeText().isEmpty());
        // With no parent and no open() there is nothing that would free the box.
        delete question.box;
    }
};

QTEST_MAIN(TestDestructiveQuestion)
#include "tst_destructivequestion.moc"
