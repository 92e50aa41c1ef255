/*
 * Fills the borrowed-books list model and reads its rows, flags and signals back. With headings
 * on, a non-empty section gets a heading row that has no book and cannot be selected; with
 * headings off, the rows are bare books. Both forms are watched by Qt's model tester while they
 * change. Each test starts with a new in-memory library that takes the books over, so the raw
 * pointers used here must not outlive cleanup().
 */
#include "models/borrowedbook.h"
#include "support/memorylibrary.h"
#include "views/borrowed/borrowedrowsmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {
// A fixed UTC moment keeps the borrowing and return dates the same on any day and machine.
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());
} // namespace

// The rows of Borrowed by Me: books under their section headings, or bare cells for the grids.
class TestBorrowedRowsModel : public QObject {
    Q_OBJECT

private slots:
    void init() { m_library = std::make_unique<MemoryLibrary>(now); }
    void cleanup() { m_library.reset(); }

    void headingsLeadTheirSections()
    {
        BorrowedBook *dune = borrowed("Dune");
        BorrowedBook *emma = borrowed("Emma");
        BorrowedBook *kim = borrowed("Kim");
        kim->setDateReturned(now);
        BorrowedRowsModel model(true, noSharedLoan);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        // The rows become heading 0, Dune 1, Emma 2, heading 3 and Kim 4: three books and two
        // headings make 5. bookAt() and rowOf() count the headings too.
        model.setSections({dune, emma}, {kim});
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Still Have"));
        QVERIFY(model.index(0).data(BorrowedRowsModel::HeadingRole).toBool());
        QCOMPARE(model.bookAt(0), nullptr);
        QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsSelectable));
        QCOMPARE(model.bookAt(2), emma);
        QVERIFY(model.flags(model.index(2)) & Qt::ItemIsSelectable);
        QCOMPARE(model.index(3).data().toString(), QStringLiteral("Returned"));
        QCOMPARE(model.rowOf(kim), 4);

        // No heading for an empty section.
        model.setSections({}, {kim});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Returned"));
        model.setSections({}, {});
        QCOMPARE(model.rowCount(), 0);
    }

    void cellsHaveNoHeadingsAndSameRowsOnlyRedraw()
    {
        BorrowedBook *dune = borrowed("Dune");
        BorrowedBook *emma = borrowed("Emma");
        BorrowedRowsModel model(false, noSharedLoan);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBooks({dune, emma});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.bookAt(0), dune);
        QCOMPARE(model.rowOf(emma), 1);
        QVERIFY(!model.index(0).data(BorrowedRowsModel::HeadingRole).toBool());

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        dune->setQuantity(3);
        // The same books in the same order give one dataChanged and no reset, because a reset
        // would cost an attached view its selection. The new quantity still reaches the text.
        model.setBooks({dune, emma});
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("Dune ×3"));

        // A different set of books does reset the model, and a book that is no longer shown has
        // row -1.
        model.setBooks({emma});
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowOf(dune), -1);
    }

private:
    static std::optional<SharedLoan> noSharedLoan(const BorrowedBook &) { return std::nullopt; }

    // Hands the new book to the library's context and returns a pointer the test does not own.
    BorrowedBook *borrowed(const char *title)
    {
        return m_library->context().insert(std::make_unique<BorrowedBook>(QString::fromUtf8(title), std::nullopt,
                                                                          QStringLiteral("Anna"), now.addDays(-5)));
    }

    std::unique_ptr<MemoryLibrary> m_library;
};

QTEST_MAIN(TestBorrowedRowsModel)
#include "tst_borrowedrowsmodel.moc"
