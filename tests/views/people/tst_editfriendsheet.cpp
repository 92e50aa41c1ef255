/*
 * Checks the edit sheet against a fake cloud session, from the text fields through to the stored
 * person and the matching friend libraries. Each test gets a new fixture, session and store,
 * inserts a person, opens the sheet through the shared helper and then uses the fields, buttons or
 * keys. A sheet that closes is also expected to be destroyed, which the tests observe through a
 * QPointer turning null. The objects depend on one another, so they are built and torn down in
 * opposite orders.
 */
#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "services/cloud/sharedloanstore.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/common/subtlebutton.h"
#include "views/people/editfriendsheet.h"

#include <QLineEdit>
#include <QtTest>

using namespace tomekeeper;

// The edit sheet over its form: fields filled from the person, Save only with a name, the edit carried to
// the friend's libraries, and a sync of the personal library after saving.
class TestEditFriendSheet : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row sees
    // records left by another.
    void init()
    {
        m_fixture = std::make_unique<ViewFixture>();
        m_cloud = std::make_unique<FakeCloudSession>();
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
    }
    void cleanup()
    {
        // Teardown runs from the dependent objects to the ones they use: the opener handed to the
        // sheet, the store built on the session, the session's owner, then the fixture with the
        // model context.
        m_opener.reset();
        m_store.reset();
        m_cloud.reset();
        m_fixture.reset();
    }

    void savingCarriesTheEditToTheLibrariesAndSyncs()
    {
        QVERIFY(m_cloud->signIn(QUuid::createUuid(), m_fixture->context()));
        ModelContext &context = m_fixture->context();
        Borrower *bo =
            context.insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org 555-1234")));
        // This library is matched by name alone: "BO" equals "Bo" when case is ignored, and it has
        // no email to match on.
        auto *byName = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("BO")));
        // This one is matched by contact alone: the name differs, but the whole contact text is
        // equal when case is ignored.
        auto *byContact = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Robert"),
                                                                         QStringLiteral("BO@x.org 555-1234")));
        auto *other = context.insert(
            std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Bo "), QStringLiteral("bo@x.org")));
        EditFriendSheet *sheet = open(*bo);
        auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("nameField"));
        auto *email = sheet->findChild<QLineEdit *>(QStringLiteral("emailField"));
        QCOMPARE(name->text(), QStringLiteral("Bo"));
        QCOMPARE(email->text(), QStringLiteral("bo@x.org 555-1234"));
        // Blanks and the line break at the ends must be gone after saving, in the person and in
        // both matched libraries.
        name->setText(QStringLiteral("  Robert Bo \n"));
        email->setText(QStringLiteral(" rob@x.org "));
        QPointer<EditFriendSheet> guard(sheet);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(bo->name(), QStringLiteral("Robert Bo"));
        QCOMPARE(bo->contactInfo(), QStringLiteral("rob@x.org"));
        for (FriendLibrary *library : {byName, byContact}) {
            QCOMPARE(library->name(), QStringLiteral("Robert Bo"));
            QCOMPARE(library->email(), QStringLiteral("rob@x.org"));
        }
        QCOMPARE(other->name(), QStringLiteral("Bo "));
        // No unsaved changes remain, so the sheet itself saves the context after editing the
        // person and libraries.
        QVERIFY(!context.hasChanges());
        // The personal sync has started: it reads the account's books first.
        QVERIFY(m_cloud->session().isPersonalLibrarySyncing());
        // The fake client still holds at least one unanswered request, so the sync is seen while
        // under way.
        QVERIFY(m_cloud->client().pendingCount() > 0);
    }

    void aBlankEmailClearsTheContact()
    {
        Borrower *bo =
            m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        auto *library = m_fixture->context().insert(
            std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        EditFriendSheet *sheet = open(*bo);
        sheet->findChild<QLineEdit *>(QStringLiteral("emailField"))->setText(QStringLiteral("   "));
        sheet->findChild<SubtleButton *>(QStringLiteral("saveButton"))->click();
        // Negating an optional is true only when it holds no value, so a blank email has to clear
        // the contact; storing an empty string would fail here.
        QVERIFY(!bo->contactInfo());
        QVERIFY(!library->email());
    }

    void cancelAndEscapeChangeNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAndEscapeChangeNothing()
    {
        QFETCH(bool, escape);
        Borrower *bo = m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Bo")));
        // Saving first clears the pending insert. Without it the final hasChanges() check would
        // report the new person instead of an edit made by the sheet.
        m_fixture->context().save();
        EditFriendSheet *sheet = open(*bo);
        auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("nameField"));
        name->setText(QStringLiteral("Cy"));
        QPointer<EditFriendSheet> guard(sheet);
        if (escape)
            QTest::keyClick(name, Qt::Key_Escape);
        else
            sheet->findChild<SubtleButton *>(QStringLiteral("cancelButton"))->click();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(bo->name(), QStringLiteral("Bo"));
        QVERIFY(!m_fixture->context().hasChanges());
    }

    void aBlankNameCannotBeSaved()
    {
        Borrower *bo = m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Bo")));
        EditFriendSheet *sheet = open(*bo);
        auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("nameField"));
        auto *save = sheet->findChild<SubtleButton *>(QStringLiteral("saveButton"));
        QVERIFY(save->isEnabled());
        name->setText(QStringLiteral(" \t\n"));
        QVERIFY(!save->isEnabled());
        // Return reaches the sheet without going through the disabled button, so the blank name
        // has to be refused on this path too.
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(bo->name(), QStringLiteral("Bo"));
        QVERIFY(sheet->isVisible());
    }

private:
    // Opens the sheet over a new opener window and returns it once exposed. Assigning a new opener
    // destroys the one from an earlier call, so a test should finish with one sheet before opening
    // the next.
    EditFriendSheet *open(Borrower &person)
    {
        const ViewEnvironment environment{m_fixture->context(),       m_fixture->preferences(),
                                          m_cloud->session(),         *m_store,
                                          m_fixture->updateChecker(), m_fixture->reminders(),
                                          m_fixture->lending(),       m_fixture->scrollState(),
                                          m_fixture->covers(),        nullptr};
        m_opener = std::make_unique<QWidget>();
        m_opener->resize(600, 400);
        m_opener->show();
        EditFriendSheet *sheet = EditFriendSheet::open(environment, person, m_opener.get());
        // QVERIFY returns without a value on failure, which does not fit a function returning a
        // pointer. A sheet that is not exposed in time therefore only logs a warning and the test
        // goes on.
        if (!QTest::qWaitForWindowExposed(sheet))
            qWarning("The sheet did not come up.");
        return sheet;
    }

    // Members are destroyed in reverse order of declaration, which gives the same order as
    // cleanup(); keep the two in step.
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
    std::unique_ptr<QWidget> m_opener;
};

QTEST_MAIN(TestEditFriendSheet)
#include "tst_editfriendsheet.moc"
