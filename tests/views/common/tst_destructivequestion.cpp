#include "views/common/destructivequestion.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace tomekeeper;

// The question before a deletion: only a click on its action goes ahead.
class TestDestructiveQuestion : public QObject {
    Q_OBJECT

private slots:
    void onlyTheActionGoesAhead_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("clickAction");
        QTest::addColumn<bool>("wentAhead");
        QTest::newRow("Return") << int(Qt::Key_Return) << false << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << false;
        QTest::newRow("the action") << 0 << true << true;
    }
    void onlyTheActionGoesAhead()
    {
        QFETCH(int, key);
        QFETCH(bool, clickAction);
        QFETCH(bool, wentAhead);
        QWidget window;
        window.show();
        const DestructiveQuestion question = DestructiveQuestion::make(
            &window, QStringLiteral("question"), QStringLiteral("Delete \"Emma\"?"),
            QStringLiteral("This can't be undone."), QStringLiteral("Delete Book"), QStringLiteral("deleteButton"));
        QPointer<QMessageBox> box = question.box;
        bool went = false;
        connect(question.action, &QPushButton::clicked, this, [&went] { went = true; });
        box->open();
        QCOMPARE(box->objectName(), QStringLiteral("question"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Delete \"Emma\"?"));
        QCOMPARE(box->text(), QStringLiteral("Delete \"Emma\"?"));
        QCOMPARE(box->informativeText(), QStringLiteral("This can't be undone."));
        QCOMPARE(box->findChild<QPushButton *>(QStringLiteral("deleteButton")), question.action);
        QCOMPARE(box->buttonRole(question.action), QMessageBox::DestructiveRole);
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        if (clickAction)
            question.action->click();
        else
            QTest::keyClick(box.data(), Qt::Key(key));
        QTRY_VERIFY(!box);
        QCOMPARE(went, wentAhead);
    }

    void noMessageLeavesNoInformativeText()
    {
        const DestructiveQuestion question =
            DestructiveQuestion::make(nullptr, QStringLiteral("question"), QStringLiteral("Remove “Dune”?"), QString(),
                                      QStringLiteral("Remove"), QStringLiteral("removeButton"));
        QVERIFY(question.box->informativeText().isEmpty());
        delete question.box;
    }
};

QTEST_MAIN(TestDestructiveQuestion)
#include "tst_destructivequestion.moc"
