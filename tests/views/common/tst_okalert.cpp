/*
 * Opens the alert, answers it by Return, Escape or the mouse, and checks that the OK button is
 * reported once and that the box deletes itself. Each row holds a key code, with 0 standing for
 * the mouse click. The clicked buttons are gathered in a list, so one comparison covers both how
 * many there were and which.
 */
#include "views/common/okalert.h"

#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// The alert that only tells: its text stays plain, and Return, Escape and OK all close it as OK.
class TestOkAlert : public QObject {
    Q_OBJECT

private slots:
    void everyAnswerIsOk_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("OK clicked") << 0;
    }
    void everyAnswerIsOk()
    {
        QFETCH(int, key);
        QWidget parent;
        parent.show();
        // The guard goes null once the box is deleted, which the last check waits for.
        QPointer<QMessageBox> box = OkAlert::make(&parent, QStringLiteral("alert"), QMessageBox::Warning,
                                                  QStringLiteral("Couldn’t Add"), QStringLiteral("<b>Bo</b> said no."));
        QList<QAbstractButton *> answers;
        connect(box, &QMessageBox::buttonClicked, this, [&](QAbstractButton *clicked) { answers.append(clicked); });
        // open() returns at once, unlike exec(), so the test can go on to send the answer itself.
        box->open();
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->objectName(), QStringLiteral("alert"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // The tags have to come back as typed, since the text may hold a name that looks like
        // markup.
        QCOMPARE(box->text(), QStringLiteral("<b>Bo</b> said no."));
        QCOMPARE(box->windowTitle(), QStringLiteral("Couldn’t Add"));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        QVERIFY(ok);
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            QTest::mouseClick(ok, Qt::LeftButton);
        // The answer has to be in as soon as the event is handled; only the deletion is given time
        // in the event loop.
        QCOMPARE(answers, QList<QAbstractButton *>{ok});
        QTRY_VERIFY(!box);
    }
};

QTEST_MAIN(TestOkAlert)
#include "tst_okalert.moc"
