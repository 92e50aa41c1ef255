/*
 * Drives the add-person sheet through its widgets, found by object name, to check when the
 * invitation box shows and what its copy button does. A test builds a ViewFixture, signs in a fake
 * account on the fixture's context if it needs one, and only then builds the sheet on that context
 * and session. Results are read back from the widgets, the clipboard and the count of stored
 * people.
 */
#include "models/borrower.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/common/subtlebutton.h"
#include "views/people/addborrowerform.h"
#include "views/people/addborrowersheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace tomekeeper;

// The add-person sheet's invitation box, offered while an account is signed in.
class TestAddBorrowerSheet : public QObject {
    Q_OBJECT

private slots:
    void withoutAnAccountThereIsNoInvitation()
    {
        ViewFixture fixture;
        AddBorrowerSheet sheet(fixture.context(), fixture.cloudSession(), {});
        sheet.show();
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("invitationBox"))->isVisible());
    }

    void theSetupMessageIsCopiedAsPlainText()
    {
        ViewFixture fixture;
        FakeCloudSession cloud;
        QVERIFY(cloud.signIn(QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")),
                             fixture.context(), QStringLiteral("<b>ann</b>@x.org")));
        // Puts other text on the clipboard first, so the later match can only come from the click.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        AddBorrowerSheet sheet(fixture.context(), cloud.session(), {});
        sheet.show();
        auto *box = sheet.findChild<QWidget *>(QStringLiteral("invitationBox"));
        QVERIFY(box->isVisible());
        auto *email = sheet.findChild<QLabel *>(QStringLiteral("accountEmail"));
        QCOMPARE(email->text(), QStringLiteral("<b>ann</b>@x.org"));
        // The address contains tags on purpose. A QLabel left on automatic format would draw them
        // as bold, while text() would still return the same string, so the format needs its own
        // check.
        QCOMPARE(email->textFormat(), Qt::PlainText);
        auto *copy = sheet.findChild<SubtleButton *>(QStringLiteral("copySetupMessageButton"));
        QCOMPARE(copy->text(), QStringLiteral("Copy Setup Message"));
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("copiedSetupMessageNote"))->isVisible());

        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Add me in Quillory using <b>ann</b>@x.org. I\u2019ll get an invitation there to accept."));
        QCOMPARE(copy->text(), QStringLiteral("Copied"));
        QVERIFY(sheet.findChild<QWidget *>(QStringLiteral("copiedSetupMessageNote"))->isVisible());
        QVERIFY(sheet.isVisible());
        // Copying neither closes the sheet nor stores the person being typed in.
        QCOMPARE(fixture.context().count<Borrower>(), qsizetype(0));

        // Return still adds the person, not the copy.
        sheet.findChild<QLineEdit *>(QStringLiteral("nameField"))->setText(QStringLiteral("Bo"));
        // Setting TK_SCREENSHOT to a file path saves a picture of the sheet in this state. The
        // result of the save is not checked, so it cannot fail the test.
        if (qEnvironmentVariableIsSet("TK_SCREENSHOT"))
            sheet.grab().save(qEnvironmentVariable("TK_SCREENSHOT"));
        QTest::keyClick(sheet.findChild<QLineEdit *>(QStringLiteral("nameField")), Qt::Key_Return);
        QCOMPARE(fixture.context().count<Borrower>(), qsizetype(1));
    }

    void signingOutHidesTheInvitation()
    {
        ViewFixture fixture;
        FakeCloudSession cloud;
        QVERIFY(cloud.signIn(QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001")),
                             fixture.context()));
        AddBorrowerSheet sheet(fixture.context(), cloud.session(), {});
        sheet.show();
        QVERIFY(sheet.findChild<QWidget *>(QStringLiteral("invitationBox"))->isVisible());
        // The sheet stays open here, and the next check does not wait, so the box has to be hidden
        // by the time signOut returns.
        QVERIFY(cloud.signOut(fixture.context()));
        QVERIFY(!sheet.findChild<QWidget *>(QStringLiteral("invitationBox"))->isVisible());
    }
};

QTEST_MAIN(TestAddBorrowerSheet)
#include "tst_addborrowersheet.moc"
