/*
 * Checks the pure decision and text functions behind the borrowed list against fixed inputs and
 * exact English strings. Books are inserted into an in-memory library that is rebuilt around every
 * test, and the rules then receive either single books or the fetched list. Shared loans are built
 * by hand and passed alongside the book, so no cloud service takes part. All dates hang off one
 * constant moment, which is why the expected texts can hold literal dates.
 */
#include "models/borrowedbook.h"
#include "services/cloud/sharedloan.h"
#include "support/memorylibrary.h"
#include "views/borrowed/borrowedlistrules.h"
#include "views/borrowed/borrowedloanactionpolicy.h"

#include <QtTest>

using namespace tomekeeper;

namespace {
// Expected strings are worked out from this moment: one day before gives "May 9, 2026", seven days
// after gives "May 17, 2026". Changing it means changing those literals too. Noon UTC also keeps
// the calendar date the same under local offsets of less than twelve hours either way.
const QDateTime now = QDateTime(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);
using Status = std::optional<SharedLoanStatus>;
// The id is random on each call, so a book counts as linked to this loan only after the same id
// has been copied into it.
SharedLoan sharedLoan(SharedLoanStatus status, const QDateTime &due)
{
    SharedLoan loan;
    loan.id = QUuid::createUuid();
    loan.dueDate = due;
    loan.status = status;
    return loan;
}

} // namespace

// Borrowed by Me: its sections, texts and the return policy.
class TestBorrowedListRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // books left by an earlier one.
    void init() { m_library = std::make_unique<MemoryLibrary>(now); }
    void cleanup() { m_library.reset(); }

    // An empty Status stands for a linked loan whose status is not known locally. Enum values
    // travel as int, so the comparison needs no Qt support for the enum type itself.
    void policy_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("action");
        using A = BorrowedLoanActionPolicy::Action;
        // Without a loan id the status must be ignored: Active here still gives LocalReturn, while
        // the same status on a linked book gives SharedReturn.
        QTest::newRow("local, whatever the status") << false << Status(SharedLoanStatus::Active) << int(A::LocalReturn);
        QTest::newRow("local") << false << Status() << int(A::LocalReturn);
        QTest::newRow("active") << true << Status(SharedLoanStatus::Active) << int(A::SharedReturn);
        QTest::newRow("return requested") << true << Status(SharedLoanStatus::ReturnRequested) << int(A::SharedReturn);
        QTest::newRow("returned") << true << Status(SharedLoanStatus::Returned) << int(A::DetachedReturn);
        QTest::newRow("cancelled") << true << Status(SharedLoanStatus::Cancelled) << int(A::DetachedReturn);
        // An unknown status is handled like a finished loan, not like an active one.
        QTest::newRow("not cached") << true << Status() << int(A::DetachedReturn);
    }
    void policy()
    {
        QFETCH(bool, linked);
        QFETCH(Status, status);
        QFETCH(int, action);
        const std::optional<QUuid> id = linked ? std::optional(QUuid::createUuid()) : std::nullopt;
        QCOMPARE(int(BorrowedLoanActionPolicy::action(id, status)), action);
        // Undo depends on the link alone: each linked row refuses it, whatever its status.
        QCOMPARE(BorrowedLoanActionPolicy::allowsUndoAfterReturn(id), !linked);
    }

    void sectionsAndSearch()
    {
        BorrowedBook *dune = add("Dune", {}, "Anna", -30);
        BorrowedBook *emma = add("Emma", QStringLiteral("Joanne"), "Bob", -20);
        BorrowedBook *back1 = add("Kept", {}, "Carl", -10, now.addDays(-2));
        BorrowedBook *back2 = add("Later", {}, "Carl", -5, now.addDays(-1));
        // Shares its return moment with back1, to pin down the order of a tie.
        BorrowedBook *sameMoment = add("Same", {}, "Carl", -4, now.addDays(-2));
        const auto all = context().fetch<BorrowedBook>();

        auto hidden = BorrowedListRules::sections(all, QString(), false);
        // Pointers are compared by address, so the fetched list must hold the very objects that
        // add() returned.
        QCOMPARE(hidden.current, (std::vector<BorrowedBook *>{dune, emma}));
        QVERIFY(hidden.returned.empty());
        QCOMPARE(hidden.totalOut, 2);
        auto shown = BorrowedListRules::sections(all, QString(), true);
        // Latest return comes first: back2 came back one day ago, the other two two days ago, and
        // back1 stays ahead of sameMoment in the tie.
        QCOMPARE(shown.returned, (std::vector<BorrowedBook *>{back2, back1, sameMoment}));

        // The search ignores case and looks beyond titles: "ann" finds Dune through its owner
        // "Anna" and Emma through its author "Joanne".
        auto ann = BorrowedListRules::sections(all, QStringLiteral("ann"), true);
        QCOMPARE(ann.current, (std::vector<BorrowedBook *>{dune, emma}));
        QCOMPARE(ann.totalOut, 2);
        QVERIFY(!BorrowedListRules::emptyState(all, ann, QStringLiteral("ann")));
        auto none = BorrowedListRules::sections(all, QStringLiteral("zzz"), true);
        QCOMPARE(BorrowedListRules::emptyState(all, none, QStringLiteral("zzz"))->title, QStringLiteral("No Matches"));
        QCOMPARE(BorrowedListRules::title(ann.totalOut), QStringLiteral("Borrowed by Me (2)"));
    }

    void emptyStates()
    {
        // With no records at all the wording differs from the case below, where a record exists
        // but has been returned.
        QCOMPARE(BorrowedListRules::emptyState({}, {}, QString())->title, QStringLiteral("Nothing Borrowed"));
        BorrowedBook *back = add("Dune", {}, "Ann", -3, now);
        const auto all = context().fetch<BorrowedBook>();
        const auto sections = BorrowedListRules::sections(all, QString(), false);
        QCOMPARE(sections.totalOut, 0);
        QCOMPARE(BorrowedListRules::emptyState(all, sections, QString())->title,
                 QStringLiteral("Nothing Borrowed Right Now"));
        Q_UNUSED(back);
    }

    void cardAndCellTexts()
    {
        BorrowedBook *three = add("Dune", {}, "Ann", -1);
        three->setQuantity(3);
        QCOMPARE(BorrowedListRules::gridTitle(*three), QStringLiteral("Dune ×3"));
        QCOMPARE(BorrowedListRules::gridStatus(*three), QStringLiteral("1 days"));
        QCOMPARE(BorrowedListRules::copiesText(*three), std::optional<QString>(QStringLiteral("3 copies")));
        // A local book that is still out has no due date to show, so the result is an empty
        // optional rather than an empty string.
        QCOMPARE(BorrowedListRules::dateText(*three, std::nullopt), std::optional<QString>());
        const SharedLoan shared = sharedLoan(SharedLoanStatus::Active, now.addDays(7));
        QCOMPARE(BorrowedListRules::dateText(*three, shared),
                 std::optional<QString>(QStringLiteral("Due May 17, 2026")));
        // From here on the book counts as returned, and its return date replaces the due date
        // although the same loan is still passed in. The checks above need it still out.
        three->setDateReturned(now);
        QCOMPARE(BorrowedListRules::dateText(*three, shared),
                 std::optional<QString>(QStringLiteral("Returned May 10, 2026")));
        QCOMPARE(BorrowedListRules::gridStatus(*three), QStringLiteral("Returned May 10, 2026"));
        QCOMPARE(BorrowedListRules::undoBannerText(*three), QStringLiteral("Marked “Dune” returned."));
        QCOMPARE(BorrowedListRules::deleteConfirmationTitle(*three), QStringLiteral("Delete \"Dune\"?"));
    }

    // A screen reader hears what a row shows and which buttons it has; the return request only while the
    // book is still here, and Delete only for a record not linked to a shared loan.
    void accessibleTexts_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("description");
        const QString details = QStringLiteral("Buttons: View details for Dune, borrowed from Ann");
        QTest::newRow("local, out, three copies")
            << QStringLiteral("Frank Herbert") << 3 << false << Status()
            << QStringLiteral("Dune, Frank Herbert, From Ann, Borrowed May 9, 2026, 3 copies")
            << QStringLiteral("Dune ×3, From Ann, 1 days") << details + QStringLiteral(", I Returned It, Delete");
        QTest::newRow("local, returned") << QString() << 1 << true << Status()
                                         << QStringLiteral(
                                                "Dune, From Ann, Borrowed May 9, 2026, Returned May 10, 2026")
                                         << QStringLiteral("Dune, From Ann, Returned May 10, 2026")
                                         << details + QStringLiteral(", Delete");
        QTest::newRow("linked, return requested")
            << QString() << 1 << false << Status(SharedLoanStatus::ReturnRequested)
            << QStringLiteral("Dune, From Ann, Borrowed May 9, 2026, Due May 17, 2026, Return requested — please "
                              "mark it returned when it is back.")
            << QStringLiteral("Return requested for Dune, Dune, From Ann, 1 days")
            << details + QStringLiteral(", I Returned It");
        // The return date outranks the pending request: the badge, the due date and the return
        // button all disappear, and Delete stays absent because the link remains.
        QTest::newRow("linked, returned after a request")
            << QString() << 1 << true << Status(SharedLoanStatus::ReturnRequested)
            << QStringLiteral("Dune, From Ann, Borrowed May 9, 2026, Returned May 10, 2026")
            << QStringLiteral("Dune, From Ann, Returned May 10, 2026") << details;
    }
    void accessibleTexts()
    {
        QFETCH(QString, author);
        QFETCH(int, quantity);
        QFETCH(bool, returned);
        QFETCH(Status, status);
        QFETCH(QString, card);
        QFETCH(QString, cell);
        QFETCH(QString, description);
        BorrowedBook *book = add("Dune", author.isEmpty() ? std::nullopt : std::optional(author), "Ann", -1,
                                 returned ? std::optional(now) : std::nullopt);
        book->setQuantity(quantity);
        std::optional<SharedLoan> shared;
        if (status) {
            shared = sharedLoan(*status, now.addDays(7));
            // accessibleDescription() gets no loan, only the book, so this id is what tells it to
            // leave out Delete.
            book->setCloudLoanID(shared->id);
        }
        QCOMPARE(BorrowedListRules::cardAccessibleText(*book, shared), card);
        QCOMPARE(BorrowedListRules::cellAccessibleText(*book, shared), cell);
        QCOMPARE(BorrowedListRules::accessibleDescription(*book), description);
        // The expected badge is read off the cell text, which opens with "Return requested"
        // exactly in the rows where a badge is due.
        QCOMPARE(BorrowedListRules::returnRequestBadge(*book, shared).has_value(), cell.startsWith("Return requested"));
    }

private:
    // daysAgo is added to now, so past dates need a negative value: -30 means borrowed thirty days
    // earlier. Ownership passes to the context, so callers must not delete the returned pointer or
    // keep it beyond the current test.
    BorrowedBook *add(const char *title, std::optional<QString> author, const char *owner, int daysAgo,
                      std::optional<QDateTime> returned = {})
    {
        return context().insert(std::make_unique<BorrowedBook>(
            QString::fromUtf8(title), author, QString::fromUtf8(owner), now.addDays(daysAgo), returned));
    }
    ModelContext &context() { return m_library->context(); }

    std::unique_ptr<MemoryLibrary> m_library;
};

// Runs without a GUI application object, so tests here cannot create widgets. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBorrowedListRules)
#include "tst_borrowedlistrules.moc"
