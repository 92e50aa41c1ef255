/*
 * Runs the add sheet end to end against a Postgres server that is started once for the class and a
 * gateway that is opened anew for each test. Two signed-in machines use that gateway: Ann, who
 * owns a book, and Bo, whose sheet is under test. Ann's library is synced before the sheet opens,
 * so the backend can look up the reported title. Replies arrive through the event loop, so the
 * checks on them wait, for up to 20 seconds, instead of answering requests by hand.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "support/backend/backendgateway.h"
#include "support/backend/cloudtestmac.h"
#include "support/backend/testpostgres.h"
#include "support/viewfixture.h"
#include "views/borrowed/addborrowedbooksheet.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// Bo records a book borrowed from Ann against the real backend: it reaches Ann's Lent Out, or the
// backend's refusal reaches Bo in words.
class TestAddBorrowedBookSheetGateway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        TK_START_TEST_POSTGRES(m_postgres);
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void init()
    {
        // The gateway needs the running server and both machines need the gateway, which fixes the
        // order of these steps.
        TK_OPEN_TEST_GATEWAY(m_gateway, m_postgres);
        m_ann = std::make_unique<CloudTestMac>(*m_gateway);
        m_bo = std::make_unique<CloudTestMac>(*m_gateway);
        QVERIFY(m_ann->isValid() && m_ann->signIn(QStringLiteral("ann@x.org")));
        QVERIFY(m_bo->isValid() && m_bo->signIn(QStringLiteral("bo@x.org")));
        // Ann owns Dune and lists Bo, so Bo's report can name her.
        m_ann->context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        m_ann->context().insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        QVERIFY(m_ann->context().save());
        // Ann's book must have reached the backend before Bo reports it. Dune is the one title she
        // has, which the refusal row for Emma relies on.
        QVERIFY(m_ann->syncPersonalLibrary());
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup()
    {
        // The sheet was built on Bo's context and session, so it goes before his machine, and both
        // machines go before the gateway they talk to.
        delete m_sheet.data();
        m_fixture.reset();
        m_bo.reset();
        m_ann.reset();
        m_gateway.reset();
    }

    void reportReachesTheOwnersLentOut()
    {
        // The contact differs in letter case from the address Ann signed in with and must still
        // find her account.
        openSheet(QStringLiteral("Dune"), QStringLiteral("Ann"), QStringLiteral("Ann@X.org"));
        m_sheet->addButton()->click();
        // The sheet closes by itself only when the add succeeds; a refusal leaves it open under an
        // alert and shows up here as a timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!m_sheet || !m_sheet->isVisible(), 20000);

        const std::vector<BorrowedBook *> borrowed = m_bo->context().fetch<BorrowedBook>();
        QCOMPARE(borrowed.size(), size_t(1));
        QVERIFY(borrowed.front()->cloudLoanID());
        // The loan must also be in Bo's own store, so the id on the record leads to a loan he can
        // act on.
        QVERIFY(m_bo->sharedLoans().loan(borrowed.front()->cloudLoanID()));
        QCOMPARE(m_bo->session().activeSyncCount(), 0);

        // Ann's library learns of the loan through a refresh. Its end is told by the callback, so
        // the flag is what the test waits for.
        bool refreshed = false;
        m_ann->sharedLoans().refresh(m_ann->context(), false, [&] { refreshed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(refreshed, 20000);
        const std::vector<Loan *> loans = m_ann->context().fetch<Loan>();
        QCOMPARE(loans.size(), size_t(1));
        // Both libraries must carry the same loan id, since that is what ties Ann's loan to Bo's
        // record.
        QCOMPARE(loans.front()->cloudLoanID(), borrowed.front()->cloudLoanID());
        QVERIFY(!loans.front()->returnDate());
    }

    // Each row breaks one condition of the report: the address has no account, the title is not in
    // the owner's library, or the address is Bo's own.
    void refusalIsShownInWords_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("no such account") << QStringLiteral("Dune") << QStringLiteral("cy@x.org")
                                         << QStringLiteral("That email does not belong to a Quillory account yet. "
                                                           "Nothing was added, so you can correct the friend's email "
                                                           "and try again.");
        QTest::newRow("book the owner does not have")
            << QStringLiteral("Emma") << QStringLiteral("ann@x.org")
            << QStringLiteral("That book is not in your friend's Quillory library yet, so it could not be added to "
                              "their Lent Out list.");
        QTest::newRow("oneself") << QStringLiteral("Dune") << QStringLiteral("bo@x.org")
                                 << QStringLiteral("You cannot borrow a book from your own Quillory account.");
    }
    void refusalIsShownInWords()
    {
        QFETCH(QString, title);
        QFETCH(QString, email);
        QFETCH(QString, sentence);
        openSheet(title, QStringLiteral("Ann"), email);
        m_sheet->addButton()->click();
        // The alert is created when the refusal arrives, so the lookup is repeated inside the wait
        // until it finds one.
        QMessageBox *alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (alert = m_sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"))) != nullptr, 20000);
        QCOMPARE(alert->text(), sentence);
        QCOMPARE(m_bo->session().lastSyncError(), std::optional<QString>(sentence));
        // A refused report leaves neither the book nor the person typed for it.
        QCOMPARE(m_bo->context().count<BorrowedBook>(), 0);
        QCOMPARE(m_bo->context().count<Borrower>(), 0);
    }

private:
    // Opens Bo's sheet and fills it in. He has no saved people, so the sheet already asks for a
    // new one and the name and contact can be set without switching modes.
    void openSheet(const QString &title, const QString &owner, const QString &contact)
    {
        // Records, account, loans and reminders come from Bo's machine; the fixture supplies the
        // rest of the environment.
        const ViewEnvironment environment{m_bo->context(),
                                          m_fixture->preferences(),
                                          m_bo->session(),
                                          m_bo->sharedLoans(),
                                          m_fixture->updateChecker(),
                                          m_bo->reminders(),
                                          m_fixture->lending(),
                                          m_fixture->scrollState(),
                                          m_fixture->covers(),
                                          nullptr};
        m_sheet = new AddBorrowedBookSheet(environment);
        m_sheet->show();
        m_sheet->titleField()->setText(title);
        m_sheet->nameField()->setText(owner);
        m_sheet->contactField()->setText(contact);
        QVERIFY(m_sheet->addButton()->isEnabled());
    }

    // The server lives as long as the test object, while the members below it are renewed by init.
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    std::unique_ptr<CloudTestMac> m_ann;
    std::unique_ptr<CloudTestMac> m_bo;
    std::unique_ptr<ViewFixture> m_fixture;
    QPointer<AddBorrowedBookSheet> m_sheet;
};

QTEST_MAIN(TestAddBorrowedBookSheetGateway)
#include "tst_addborrowedbooksheetgateway.moc"
