/*
 * Checks that CheckedOutModel keeps its rows in step with the loans in a library held by the test.
 * The tests lend, return and remove through that library and wait for the model to follow by
 * itself. QAbstractItemModelTester watches the model meanwhile and fails the test if a change
 * breaks the rules of Qt's item models.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "support/memorylibrary.h"
#include "views/lentout/checkedoutmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {
// A fixed time, so that loan and due dates are counted from the same moment in every run.
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());
} // namespace

// The Lent Out list's rows: the open loans in display order, following every lend and return.
class TestCheckedOutModel : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
        m_sam = m_library->borrower(QStringLiteral("Sam"));
    }
    void cleanup() { m_library.reset(); }

    void rowsFollowLendsAndReturns()
    {
        CheckedOutModel model(m_library->context());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        Loan *dueLater = lend("Emma", now.addDays(-3), now.addDays(10));
        // Lent second but two days overdue, so it must come before Emma, which is due in ten days.
        Loan *overdue = lend("Dune", now.addDays(-20), now.addDays(-2));
        QTRY_COMPARE(model.rowCount(), 2);
        QCOMPARE(model.loans(), (std::vector<Loan *>{overdue, dueLater}));
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Dune"));
        QCOMPARE(model.index(0).data(CheckedOutModel::LoanRole).value<void *>(), static_cast<void *>(overdue));
        QVERIFY(!model.index(0).data(Qt::AccessibleTextRole).toString().isEmpty());

        // A return date closes the loan and takes its row away. Asking for a row past the end then
        // gives null.
        overdue->setReturnDate(now);
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(model.loanAt(0), dueLater);
        QCOMPARE(model.loanAt(1), nullptr);
        QCOMPARE(model.openCount(), 1);

        m_library->context().remove(*dueLater);
        QTRY_COMPARE(model.rowCount(), 0);
    }

    void newActionRowsRedrawEveryCard()
    {
        // Lent before the model is made, so both rows are there at once and no wait is needed.
        lend("Emma", now.addDays(-3), std::nullopt);
        lend("Dune", now.addDays(-2), std::nullopt);
        CheckedOutModel model(m_library->context());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setActionRows([](const Loan &) -> std::optional<CheckedOutRules::ActionRow> { return std::nullopt; });
        // One signal spans rows 0 to 1, not one signal for each card.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QVERIFY(!model.actionRow(*model.loanAt(0)));
    }

private:
    Loan *lend(const char *title, const QDateTime &when, const std::optional<QDateTime> &due)
    {
        return m_library->lend(m_library->book(QString::fromUtf8(title)), m_sam, when, due);
    }

    std::unique_ptr<MemoryLibrary> m_library;
    // Comes from m_library and is set anew in init for each test.
    Borrower *m_sam = nullptr;
};

QTEST_GUILESS_MAIN(TestCheckedOutModel)
#include "tst_checkedoutmodel.moc"
