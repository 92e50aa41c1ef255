/*
 * Follows the people list model through a series of changes to the store: two people added, a book
 * lent and returned, and one person removed. The test never refreshes the model; it changes the
 * models and polls with QTRY macros until the rows catch up through the event loop.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "support/memorylibrary.h"
#include "views/people/borrowerlistmodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace tomekeeper;

namespace {
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());
} // namespace

// The people list's rows: listed people by name, each with what is out with them.
class TestBorrowerListModel : public QObject {
    Q_OBJECT

private slots:
    void init() { m_library = std::make_unique<MemoryLibrary>(now); }
    void cleanup() { m_library.reset(); }

    void rowsFollowPeopleAndLoans()
    {
        BorrowerListModel model(m_library->context());
        // Watches the model during the whole test and reports broken signals or indexes as test
        // failures, so each change below is also a check of the row notifications.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        Borrower *sam = m_library->borrower(QStringLiteral("Sam"), QStringLiteral("sam@example.org"));
        Borrower *ann = m_library->borrower(QStringLiteral("Ann"), QString());
        QTRY_COMPARE(model.rowCount(), 2);
        // Sam was added first, yet Ann comes first, because the rows are sorted by name.
        QCOMPARE(model.people(), (std::vector<Borrower *>{ann, sam}));
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Sam"));
        QCOMPARE(model.index(1).data(BorrowerListModel::ContactRole).toString(), QStringLiteral("sam@example.org"));
        // Ann's contact is an empty string, and the role answers as if there were none.
        QVERIFY(!model.index(0).data(BorrowerListModel::ContactRole).isValid());
        QVERIFY(!model.index(1).data(BorrowerListModel::CurrentlyHasRole).isValid());

        Loan *loan = m_library->lend(m_library->book(QStringLiteral("Emma")), sam, now);
        QTRY_COMPARE(model.index(1).data(BorrowerListModel::CurrentlyHasRole).toString(),
                     QStringLiteral("Currently has: Emma"));
        // The accessible text joins name, contact and loans with commas, so a screen reader gets
        // the whole row.
        QCOMPARE(model.index(1).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Sam, sam@example.org, Currently has: Emma"));
        loan->setReturnDate(now);
        QTRY_VERIFY(!model.index(1).data(BorrowerListModel::CurrentlyHasRole).isValid());

        ann->setIsRemoved(true);
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(model.personAt(0), sam);
        // A row past the end gives a null pointer, so callers can pass a stale row and test the
        // result.
        QCOMPARE(model.personAt(1), nullptr);
    }

private:
    std::unique_ptr<MemoryLibrary> m_library;
};

QTEST_GUILESS_MAIN(TestBorrowerListModel)
#include "tst_borrowerlistmodel.moc"
