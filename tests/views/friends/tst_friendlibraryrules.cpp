/*
 * Builds small libraries, people and loans with FriendLibraryBed and compares what
 * FriendLibraryRules derives from them with literal titles, keys and sentences. Data flows from
 * the bed through one or two rule calls into a QCOMPARE: borrowed and requested title keys are
 * sets that displayBooks takes in, books() feeds both displayBooks and sorted, and the person
 * found by matchingPerson is the kind of argument the header and owner texts take. Table-driven
 * tests split into a _data slot that declares the rows and a slot of the same name that fetches
 * them. The bed is the only shared state, and it is replaced around each run.
 */
#include "friendlibrarybed.h"
#include "models/book.h"
#include "models/borrower.h"
#include "models/sortkeycache.h"
#include "views/friends/friendlibraryrules.h"

#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Fixes everything about a request except lender, title and status, so a changed result in a test
// can only come from those three.
BorrowRequest request(const QUuid &lender, const QString &title, const QString &status)
{
    BorrowRequest sent;
    sent.id = QUuid::createUuid();
    sent.lenderID = lender;
    sent.requesterID = FriendLibraryBed::me;
    sent.requesterName = QStringLiteral("Ann");
    sent.bookTitle = title;
    sent.status = status;
    sent.createdAt = QDateTime(QDate(2026, 4, 30), QTime(8, 0), QTimeZone::utc());
    return sent;
}

// Keeps the order of the entries, so comparing the returned list checks the sequence as well as
// which books are present.
QStringList titles(const std::vector<FriendDisplayBook> &books)
{
    QStringList shown;
    for (const FriendDisplayBook &entry : books)
        shown.append(entry.book->title());
    return shown;
}

// The same for the plain pointers that sorted returns, which carry no borrowed or requested marks.
QStringList titles(const std::vector<FriendBook *> &books)
{
    QStringList shown;
    for (const FriendBook *book : books)
        shown.append(book->title());
    return shown;
}

} // namespace

// What a friend's library screen derives, without a window.
class TestFriendLibraryRules : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first init, so the standard paths already point at Qt's test locations
    // when the first bed is built.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test and again before each data row, so books added in one
    // row are gone in the next. The _data slots run earlier, while m_bed is still null, and must
    // not use it.
    void init() { m_bed = std::make_unique<FriendLibraryBed>(); }
    void cleanup() { m_bed.reset(); }

    void titleKeysMatch_data()
    {
        // Two titles are compared by their keys rather than with a spelled-out key, so the table
        // fixes which titles count as equal. The lower-case spelling itself is pinned by the
        // borrowed and requested tests, which expect "dune".
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("match");
        QTest::newRow("case") << "DUNE"
                              << "dune" << true;
        QTest::newRow("spaces and tabs at the ends") << "  Dune\t"
                                                     << "dune" << true;
        // Read with the line break row below: the no-break space comes off, the line break stays.
        // QString::trimmed() would remove both, so it can't replace the trimming used for keys.
        QTest::newRow("no-break space at the end") << QStringLiteral("Dune\u00a0") << "Dune" << true;
        QTest::newRow("trailing line break") << "Dune\n"
                                             << "Dune" << false;
        QTest::newRow("inner spacing") << "The  Hobbit"
                                       << "The Hobbit" << false;
        QTest::newRow("punctuation") << "Dune!"
                                     << "Dune" << false;
        QTest::newRow("accent") << QStringLiteral("Thé") << "The" << false;
        // The same visible word is three UTF-16 units in one form and four in the other, so the
        // key has to bring both to one form. The row above shows that this must not go as far as
        // dropping the accent.
        QTest::newRow("composed and decomposed accent")
            << QStringLiteral("Th\u00e9") << QStringLiteral("The\u0301") << true;
    }
    void titleKeysMatch()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, match);
        QCOMPARE(FriendLibraryRules::titleKey(a) == FriendLibraryRules::titleKey(b), match);
    }

    // The first person in name order who matches by whole contact or by name, removed people included.
    void matchingPerson_data()
    {
        // The row describes the person placed ahead of a second one called "bo". Expecting "Aaron"
        // means the contact matched; expecting "Bo" means the contact was passed over and the
        // later name match was taken.
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("firstContact");
        QTest::addColumn<bool>("firstRemoved");
        QTest::addColumn<QString>("expected");
        QTest::newRow("e-mail in capitals") << "Aaron"
                                            << "BO@X.ORG" << false << "Aaron";
        QTest::newRow("contact holding more than the e-mail") << "Aaron"
                                                              << "bo@x.org 555-1234" << false << "Bo";
        // The contact isn't trimmed before the comparison, so a single trailing blank is enough to
        // lose the e-mail match.
        QTest::newRow("e-mail with a blank") << "Aaron"
                                             << "bo@x.org " << false << "Bo";
        QTest::newRow("removed person still matches") << "Aaron"
                                                      << "bo@x.org" << true << "Aaron";
    }
    void matchingPerson()
    {
        QFETCH(QString, firstName);
        QFETCH(QString, firstContact);
        QFETCH(bool, firstRemoved);
        QFETCH(QString, expected);
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // Has no contact, so the name is the only way this person can match the library, and it
        // does so despite the different case.
        Borrower *second = m_bed->library.borrower(QStringLiteral("bo"), std::nullopt);
        Borrower *first = m_bed->library.borrower(firstName, firstContact);
        first->setIsRemoved(firstRemoved);
        const Borrower *found = FriendLibraryRules::matchingPerson(*library, {first, second});
        QVERIFY(found);
        // The table says "Bo" while the stored name is "bo", hence the comparison without case.
        QCOMPARE(found->name().compare(expected, Qt::CaseInsensitive), 0);
        // Names are not trimmed either: "Bo " without a contact doesn't match "Bo", unlike titles,
        // whose outer blanks are ignored.
        QVERIFY(!FriendLibraryRules::matchingPerson(*library, {m_bed->library.borrower(QStringLiteral("Bo "))}));
    }

    void borrowedKeysCountOnlyOpenBooksOfThisOwner()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        // One entry counts and three each fail for a single reason. " Dune\t" from "bo " passes,
        // as case and outer blanks are ignored in title and owner, giving "dune". Emma is dropped
        // by the true flag, Ulysses because "Bob" merely begins with "Bo", and Ivanhoe because a
        // line break in the owner isn't trimmed.
        const std::vector<BorrowedBook *> borrowed{m_bed->borrowed(QStringLiteral(" Dune\t"), QStringLiteral("bo ")),
                                                   m_bed->borrowed(QStringLiteral("Emma"), QStringLiteral("Bo"), true),
                                                   m_bed->borrowed(QStringLiteral("Ulysses"), QStringLiteral("Bob")),
                                                   m_bed->borrowed(QStringLiteral("Ivanhoe"), QStringLiteral("Bo\n"))};
        QCOMPARE(FriendLibraryRules::borrowedTitleKeys(*library, borrowed), QSet<QString>{QStringLiteral("dune")});
    }

    void requestedKeys_data()
    {
        QTest::addColumn<bool>("libraryHasAccount");
        QTest::addColumn<bool>("toThisLender");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("marked");
        QTest::newRow("pending") << true << true << "pending" << true;
        QTest::newRow("accepted") << true << true << "accepted" << true;
        QTest::newRow("declined") << true << true << "declined" << false;
        // The status is compared exactly, so "Pending" isn't taken for "pending", although titles
        // ignore case.
        QTest::newRow("status in capitals") << true << true << "Pending" << false;
        QTest::newRow("other lender") << true << false << "pending" << false;
        // The request does go to Bo's id, but the library has no id to compare it with, so nothing
        // is marked even though the names would agree.
        QTest::newRow("library without an account id") << false << true << "pending" << false;
    }
    void requestedKeys()
    {
        QFETCH(bool, libraryHasAccount);
        QFETCH(bool, toThisLender);
        QFETCH(QString, status);
        QFETCH(bool, marked);
        FriendLibrary *library =
            m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"),
                                 libraryHasAccount ? std::optional(FriendLibraryBed::bo) : std::nullopt);
        // A fresh random id stands for some other lender and can't coincide with Bo's in practice.
        const QUuid lender = toThisLender ? FriendLibraryBed::bo : QUuid::createUuid();
        // The request says "DUNE " and the lookup below uses "dune", so requested titles must go
        // through the same key as the library's own books.
        const QSet<QString> keys =
            FriendLibraryRules::requestedTitleKeys(*library, {request(lender, QStringLiteral("DUNE "), status)});
        QCOMPARE(keys.contains(QStringLiteral("dune")), marked);
    }

    // A borrowed title shows only as borrowed; the filters read the marks and the shared availability.
    void filters_data()
    {
        QTest::addColumn<FriendAvailabilityFilter>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << FriendAvailabilityFilter::All << QStringList{"Dune", "Emma", "Ivanhoe", "Ulysses"};
        // Dune is shared as available but drops out because it is borrowed. Emma stays although it
        // has been requested, so a request alone doesn't make a book unavailable here.
        QTest::newRow("available") << FriendAvailabilityFilter::Available << QStringList{"Emma"};
        // The filters overlap: Ulysses is both shared as not available and borrowed, so it appears
        // in this row and in the next.
        QTest::newRow("was lent out") << FriendAvailabilityFilter::LentOut << QStringList{"Ivanhoe", "Ulysses"};
        QTest::newRow("in borrowed by me") << FriendAvailabilityFilter::BorrowedByMe << QStringList{"Dune", "Ulysses"};
    }
    void filters()
    {
        QFETCH(FriendAvailabilityFilter, filter);
        QFETCH(QStringList, expected);
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        m_bed->friendBook(library, QStringLiteral("Dune"));
        m_bed->friendBook(library, QStringLiteral("Emma"));
        // The last argument shares the book as not available, which is what the lent-out filter
        // reads.
        m_bed->friendBook(library, QStringLiteral("Ivanhoe"), std::nullopt, false);
        m_bed->friendBook(library, QStringLiteral("Ulysses"), std::nullopt, false);
        // These are keys, not titles, so they must already be in lower case. "dune" is in both
        // sets on purpose, to show that the borrowed mark suppresses the requested one.
        const QSet<QString> borrowed{QStringLiteral("dune"), QStringLiteral("ulysses")};
        const QSet<QString> requested{QStringLiteral("dune"), QStringLiteral("emma")};
        const std::vector<FriendDisplayBook> shown = FriendLibraryRules::displayBooks(
            FriendLibraryRules::books(*library), borrowed, requested, filter, QString());
        QCOMPARE(titles(shown), expected);
        for (const FriendDisplayBook &entry : shown) {
            QVERIFY(!(entry.borrowed && entry.requested));
            // The two title checks apply only when the row's filter lets that book through; the
            // check above them holds for every entry shown.
            if (entry.book->title() == QLatin1String("Dune"))
                QVERIFY(entry.borrowed);
            if (entry.book->title() == QLatin1String("Emma"))
                QVERIFY(entry.requested);
        }
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title, any case") << "DUN" << QStringList{"Dune"};
        QTest::newRow("author") << "austen" << QStringList{"Emma"};
        // The search text isn't trimmed: one blank is looked for literally, and "The Hobbit" is
        // the only title here that contains one.
        QTest::newRow("only spaces still filter") << " " << QStringList{"The Hobbit"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        m_bed->friendBook(library, QStringLiteral("Dune"));
        // "Austen" occurs in no title, so the author row can only succeed by searching authors.
        m_bed->friendBook(library, QStringLiteral("Emma"), QStringLiteral("Austen"));
        m_bed->friendBook(library, QStringLiteral("The Hobbit"));
        QCOMPARE(titles(FriendLibraryRules::displayBooks(FriendLibraryRules::books(*library), {}, {},
                                                         FriendAvailabilityFilter::All, text)),
                 expected);
    }

    // Without a tie-break equal keys keep the store's order; missing and empty authors come first.
    void sortsAreStable_data()
    {
        QTest::addColumn<FriendBookSort>("sort");
        QTest::addColumn<QStringList>("expected");
        // Insertion order is omega, alpha, beta, Gamma, Alpha. By title "alpha" precedes "Alpha"
        // because it was stored first. By author omega and beta lead, then Alpha (Yves), then
        // alpha (Zed) before Gamma (zed), again in stored order.
        QTest::newRow("title") << FriendBookSort::Title << QStringList{"alpha", "Alpha", "beta", "Gamma", "omega"};
        QTest::newRow("author") << FriendBookSort::Author << QStringList{"omega", "beta", "Alpha", "alpha", "Gamma"};
    }
    void sortsAreStable()
    {
        QFETCH(FriendBookSort, sort);
        QFETCH(QStringList, expected);
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        m_bed->friendBook(library, QStringLiteral("omega"));
        m_bed->friendBook(library, QStringLiteral("alpha"), QStringLiteral("Zed"));
        m_bed->friendBook(library, QStringLiteral("beta"), QString());
        m_bed->friendBook(library, QStringLiteral("Gamma"), QStringLiteral("zed"));
        m_bed->friendBook(library, QStringLiteral("Alpha"), QStringLiteral("Yves"));
        // The caller supplies the cache, and a new one per row means no key computed for one sort
        // field is around for the other.
        SortKeyCache keys;
        // "alpha" and "Alpha", "Zed" and "zed" compare equal and keep the store's order.
        QCOMPARE(titles(FriendLibraryRules::sorted(FriendLibraryRules::books(*library), sort, keys)), expected);
    }

    void headerTexts()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // Asserted before a book is added and again after, to show that the number follows the
        // library's current books.
        QCOMPARE(FriendLibraryRules::navigationTitle(*library), QStringLiteral("Bo's Library (0)"));
        m_bed->friendBook(library, QStringLiteral("Dune"));
        QCOMPARE(FriendLibraryRules::navigationTitle(*library), QStringLiteral("Bo's Library (1)"));
        QCOMPARE(FriendLibraryRules::searchPrompt(*library), QStringLiteral("Search Bo's books"));
        QCOMPARE(FriendLibraryRules::sharedSentence(*library),
                 QStringLiteral("As Bo shared it on April 2, 2026 — things may have moved since."));

        // With no matching person the line falls back to the library's own e-mail.
        QCOMPARE(FriendLibraryRules::contactLine(*library, nullptr), QStringLiteral("bo@x.org"));
        Borrower *person = m_bed->library.borrower(QStringLiteral("Bo"), QString());
        // An empty contact on the person wins over the library's e-mail.
        QCOMPARE(FriendLibraryRules::contactLine(*library, person), QStringLiteral("No contact details saved"));
        // Must come before the loans below: without any loan there is no value at all, rather than
        // a sentence with an empty list.
        QVERIFY(!FriendLibraryRules::borrowingLine(person));
        Book *hobbit = m_bed->library.book(QStringLiteral("The Hobbit"));
        Book *emma = m_bed->library.book(QStringLiteral("Emma"));
        // The Hobbit is lent a day before Emma, and the sentence names it first, so the list isn't
        // alphabetical.
        m_bed->library.lend(hobbit, person, QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
        m_bed->library.lend(emma, person, QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
        QCOMPARE(FriendLibraryRules::borrowingLine(person),
                 std::optional(QStringLiteral("Currently borrowing: The Hobbit, Emma")));
    }

    void ownerOfABorrowedBook()
    {
        // Without a person both answers come from the library. Once a person is passed, their name
        // and contact win, even though the library has an e-mail and "Bo Berg" differs from its
        // name.
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        QCOMPARE(FriendLibraryRules::ownerName(*library, nullptr), QStringLiteral("Bo"));
        QCOMPARE(FriendLibraryRules::ownerContact(*library, nullptr), std::optional(QStringLiteral("bo@x.org")));
        Borrower *phoneOnly = m_bed->library.borrower(QStringLiteral("Bo Berg"), QStringLiteral("555-1234"));
        QCOMPARE(FriendLibraryRules::ownerName(*library, phoneOnly), QStringLiteral("Bo Berg"));
        QCOMPARE(FriendLibraryRules::ownerContact(*library, phoneOnly), std::optional(QStringLiteral("555-1234")));
    }

private:
    // Non-null only between init and cleanup, so pointers obtained from the bed must not be kept
    // from one test to the next.
    std::unique_ptr<FriendLibraryBed> m_bed;
};

QTEST_MAIN(TestFriendLibraryRules)
#include "tst_friendlibraryrules.moc"
