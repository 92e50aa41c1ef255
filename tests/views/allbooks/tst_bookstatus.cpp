/*
 * Checks the wording and tone that BookStatus derives from a book's copies and loans, once for the
 * list row and once for the cover cell. Each test inserts a book and its loans through the context
 * of a fresh in-memory library, then compares what BookStatus returns. Loans are dated from one
 * fixed instant that the library is also given, and the expected day counts hold only if lateness
 * is measured from that instant. The tag line is tested apart, as plain text in and text out.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "support/memorylibrary.h"
#include "views/allbooks/bookstatus.h"

#include <QtTest>

using namespace tomekeeper;

namespace {
const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
}

// How a book's lending status is worded in its row and its cover cell.
class TestBookStatus : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row, so loans
    // inserted for one row never count in the next.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
        m_ann = m_library->borrower(QStringLiteral("Ann"));
    }
    void cleanup()
    {
        // The borrower pointer is not cleared here; the next init() replaces it before a test
        // reads it.
        m_library.reset();
    }

    void statuses_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<QList<int>>("loans"); // days until due per open loan; 1000 for no due date
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("rowTone");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("gridTone");
        // Tones travel through the table as int, and statuses() casts the actual tones the same
        // way before comparing.
        const int red = int(BookStatus::Tone::Red), green = int(BookStatus::Tone::Green),
                  orange = int(BookStatus::Tone::Orange);
        QTest::newRow("no loans") << 1 << QList<int>{} << "Available" << green << ""
                                  << "Available" << green;
        QTest::newRow("three copies, no loans") << 3 << QList<int>{} << "Available" << green << ""
                                                << "Available ×3" << green;
        // Row and cover cell can disagree: with two copies and one loan three days late, the row
        // stays green because a copy is free, while the cell reports the late loan in red.
        QTest::newRow("overdue with a copy left") << 2 << QList<int>{-3} << "1 of 2 available" << green << ""
                                                  << "Overdue" << red;
        QTest::newRow("one out, no due date") << 1 << QList<int>{1000} << "Ann" << orange << ""
                                              << "Lent out" << orange;
        // When the only copy is out, the row names the borrower and the lateness moves to the
        // detail line, with "day" in the singular for exactly one.
        QTest::newRow("one day overdue") << 1 << QList<int>{-1} << "Ann" << red << "Overdue by 1 day"
                                         << "Overdue" << red;
        QTest::newRow("five days overdue") << 1 << QList<int>{-5} << "Ann" << red << "Overdue by 5 days"
                                           << "Overdue" << red;
        // The number in "All 1 copies out" is the book's quantity, not its two loans. One late
        // loan is enough to turn both tones red, even though the other is due in three days.
        QTest::newRow("two out of one, one overdue") << 1 << QList<int>{3, -2} << "All 1 copies out" << red << ""
                                                     << "Overdue" << red;
        QTest::newRow("two out of two") << 2 << QList<int>{3, 1000} << "All 2 copies out" << orange << ""
                                        << "Lent out" << orange;
        QTest::newRow("one of three out") << 3 << QList<int>{4} << "2 of 3 available" << green << ""
                                          << "2 of 3 available" << green;
    }
    void statuses()
    {
        QFETCH(int, copies);
        QFETCH(QList<int>, loans);
        QFETCH(QString, row);
        QFETCH(int, rowTone);
        QFETCH(QString, detail);
        QFETCH(QString, grid);
        QFETCH(int, gridTone);
        Book *book = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        book->setQuantity(copies);
        for (int days : loans) {
            // Turns the table's day offsets into due dates: -3 gives 12 June 2026, three days
            // before the fixed instant, and 1000 gives a loan without a due date.
            const std::optional<QDateTime> due = days == 1000 ? std::nullopt : std::optional(now.addDays(days));
            context().insert(std::make_unique<Loan>(book, m_ann, now.addDays(-30), due));
        }
        const BookStatus::Row status = BookStatus::row(*book);
        QCOMPARE(status.main.text, row);
        QCOMPARE(int(status.main.tone), rowTone);
        if (detail.isEmpty()) {
            // An empty detail in the table means that the row must have no detail at all, not one
            // with empty text.
            QVERIFY(!status.detail);
        } else {
            QVERIFY(status.detail);
            QCOMPARE(status.detail->text, detail);
        }
        QCOMPARE(BookStatus::grid(*book).text, grid);
        QCOMPARE(int(BookStatus::grid(*book).tone), gridTone);
    }

    void unknownBorrowerAndDueLine()
    {
        Book *book = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        // A loan without a borrower still takes the copy, so the row needs a name to show. It is
        // due in two days, so the detail line has the Secondary tone.
        context().insert(std::make_unique<Loan>(book, nullptr, now, now.addDays(2)));
        const BookStatus::Row status = BookStatus::row(*book);
        QCOMPARE(status.main.text, QStringLiteral("Unknown"));
        QVERIFY(status.detail);
        QCOMPARE(status.detail->tone, BookStatus::Tone::Secondary);
    }

    void tagsLine_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty pieces dropped") << "a,,b"
                                              << "#a  #b";
        // Spaces and tabs go only from the ends of each piece; the space inside "first edition"
        // stays.
        QTest::newRow("trimmed") << " signed ,\tfirst edition"
                                 << "#signed  #first edition";
        // Only pieces with no characters are dropped. One made of a space is kept and trimmed to
        // nothing, which leaves a bare "#" in the line.
        QTest::newRow("blank piece") << "a, ,b"
                                     << "#a  #  #b";
    }
    void tagsLine()
    {
        QFETCH(QString, tags);
        QFETCH(QString, line);
        QCOMPARE(BookStatus::tagsLine(tags), line);
    }

private:
    ModelContext &context() { return m_library->context(); }
    std::unique_ptr<MemoryLibrary> m_library;
    Borrower *m_ann = nullptr;
};

QTEST_GUILESS_MAIN(TestBookStatus)
#include "tst_bookstatus.moc"
