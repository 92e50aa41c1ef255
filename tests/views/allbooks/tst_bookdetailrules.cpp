/*
 * Checks the wording and limits that the book detail rules derive from a book and its loans, and
 * the timing of the undo banner. The rules are called as static functions on records from an
 * in-memory library, which init builds anew for each test or data row around a fixed time. Loans
 * made through the lend helper share one book and one borrower, so a test varies only the dates
 * and the number of copies. The banner test alone depends on real time passing.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "support/memorylibrary.h"
#include "views/allbooks/bookdetailrules.h"
#include "views/common/undobanner.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tomekeeper;

namespace {
// The expected texts count days from this instant: a due date twelve days before it reads "overdue
// by 12 days".
const QDateTime now = QDateTime(QDate(2025, 4, 1), QTime(12, 0), Qt::UTC);
const QDateTime march4 = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
} // namespace

// The book detail screen's texts and limits, and the undo banner after a return.
class TestBookDetailRules : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
        m_book = m_library->book(QStringLiteral("Emma"));
        m_ann = m_library->borrower(QStringLiteral("Ann"));
    }
    void cleanup()
    {
        m_library.reset();
    }

    // An empty string in the last two columns means that the rule returns no line, since the test
    // turns an absent value into an empty QString before comparing.
    void copiesAndShelf_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("out");
        QTest::addColumn<qint64>("lower");
        QTest::addColumn<qint64>("upper");
        QTest::addColumn<QString>("shelf");
        QTest::addColumn<QString>("availability");
        QTest::newRow("one copy, no loans") << 1 << 0 << qint64(1) << qint64(99) << ""
                                            << "Available";
        // The lower limit follows the copies that are out but is at least 1: three out gives 3,
        // none out gives 1.
        QTest::newRow("three copies all lent") << 3 << 3 << qint64(3) << qint64(99) << "0 of 3 on the shelf"
                                               << "";
        // Three copies less one lent leaves two, and both lines use that number. With nothing left
        // on the shelf the availability line is absent.
        QTest::newRow("three copies one lent") << 3 << 1 << qint64(1) << qint64(99) << "2 of 3 on the shelf"
                                               << "2 of 3 copies available";
        // A single copy gets a shelf line only while it is lent; the first row, with no loan, has
        // none.
        QTest::newRow("one copy lent") << 1 << 1 << qint64(1) << qint64(99) << "0 of 1 on the shelf"
                                       << "";
        // The upper limit is 99 unless the stored quantity is already higher, so 150 copies keep
        // 150 as their limit instead of being cut down.
        QTest::newRow("stored above 99 is not clamped")
            << 150 << 0 << qint64(1) << qint64(150) << "150 of 150 on the shelf"
            << "Available";
    }
    void copiesAndShelf()
    {
        QFETCH(int, copies);
        QFETCH(int, out);
        QFETCH(qint64, lower);
        QFETCH(qint64, upper);
        QFETCH(QString, shelf);
        QFETCH(QString, availability);
        m_book->setQuantity(copies);
        for (int i = 0; i < out; ++i)
            lend(march4, std::nullopt);
        QCOMPARE(BookDetailRules::copiesRange(*m_book), std::make_pair(lower, upper));
        QCOMPARE(BookDetailRules::shelfLine(*m_book).value_or(QString()), shelf);
        QCOMPARE(BookDetailRules::availabilityLine(*m_book).value_or(QString()), availability);
    }

    void dueAndHistoryLines()
    {
        Loan *open = lend(march4, std::nullopt);
        QCOMPARE(BookDetailRules::dueLine(*open).second, QStringLiteral("Open-ended loan (no due date)"));
        QCOMPARE(BookDetailRules::loanRangeText(*open), QStringLiteral("Mar 4, 2025 → still out"));
        // Due at exactly the current time is not overdue yet; one day earlier is.
        open->setDueDate(now);
        QCOMPARE(BookDetailRules::dueLine(*open).second, QStringLiteral("Due back Apr 1, 2025"));
        open->setDueDate(now.addDays(-1));
        QCOMPARE(BookDetailRules::dueLine(*open).second, QStringLiteral("Overdue by 1 day"));
        QCOMPARE(BookDetailRules::loanRangeText(*open), QStringLiteral("Mar 4, 2025 → overdue by 1 day"));
        open->setDueDate(now.addDays(-12));
        QCOMPARE(BookDetailRules::loanRangeText(*open), QStringLiteral("Mar 4, 2025 → overdue by 12 days"));
        // A return date takes precedence over the due date, so the range ends with the day of
        // return although the loan was twelve days late.
        open->setReturnDate(now);
        QCOMPARE(BookDetailRules::loanRangeText(*open), QStringLiteral("Mar 4, 2025 → Apr 1, 2025"));
        QCOMPARE(BookDetailRules::lentLine(*open), QStringLiteral("Lent Mar 4, 2025"));

        // Built by hand because lend always uses Ann. A loan without a borrower still needs a
        // name, worded differently for the loan itself and for the history.
        Loan *nobody = context().insert(std::make_unique<Loan>(m_book, nullptr, march4, std::nullopt));
        QCOMPARE(BookDetailRules::borrowerName(*nobody), QStringLiteral("Unknown borrower"));
        QCOMPARE(BookDetailRules::historyName(*nobody), QStringLiteral("Unknown"));
        QCOMPARE(BookDetailRules::returnedBannerText(*nobody), QStringLiteral("Returned “Emma”"));
        // With the book gone as well, the banner falls back to the plain word "book".
        nobody->setBook(nullptr);
        QCOMPARE(BookDetailRules::returnedBannerText(*nobody), QStringLiteral("Returned “book”"));
        QCOMPARE(BookDetailRules::deleteConfirmationTitle(*m_book), QStringLiteral("Delete \"Emma\"?"));
    }

    void historyIsLatestFirstAndStable()
    {
        // The first two loans share a checkout time, so they must keep the order they were made
        // in. The one three days later moves to the front.
        Loan *a = lend(march4, std::nullopt);
        Loan *b = lend(march4, std::nullopt);
        Loan *later = lend(march4.addDays(3), std::nullopt);
        QCOMPARE(BookDetailRules::sortedLoans(*m_book), (std::vector<Loan *>{later, a, b}));
    }

    void bannerClearsOnlyForItsOwnRecord()
    {
        // In milliseconds from the first show: the first loan's timer is due at 80, the second
        // loan is shown at 40 and its timer is due at 120. The check at about 100 falls between
        // the two.
        UndoBanner banner(std::chrono::milliseconds(80));
        Loan *first = lend(march4, std::nullopt);
        Loan *second = lend(march4, std::nullopt);
        banner.show(first);
        QTest::qWait(40);
        banner.show(second);
        QTest::qWait(60); // the first timer has fired, the banner shows the second loan
        QCOMPARE(banner.item(), second);
        // The second loan is then cleared by its own timer; the long limit only allows for a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(banner.item(), static_cast<Record *>(nullptr), 1000);

        // Attached once the banner is empty again, so it counts just two signals, one for show and
        // one for clear.
        QSignalSpy spy(&banner, &UndoBanner::changed);
        banner.show(first);
        banner.clear(); // Undo
        QCOMPARE(banner.item(), static_cast<Record *>(nullptr));
        QCOMPARE(spy.count(), 2);
    }

private:
    Loan *lend(const QDateTime &when, const std::optional<QDateTime> &due)
    {
        return m_library->lend(m_book, m_ann, when, due);
    }
    ModelContext &context() { return m_library->context(); }

    // The book and borrower pointers below come from this library and are set again by each init,
    // so they must not be used after cleanup.
    std::unique_ptr<MemoryLibrary> m_library;
    Book *m_book = nullptr;
    Borrower *m_ann = nullptr;
};

QTEST_GUILESS_MAIN(TestBookDetailRules)
#include "tst_bookdetailrules.moc"
