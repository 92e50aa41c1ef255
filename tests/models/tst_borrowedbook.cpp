/*
 * Exercises the life of borrowed copies in a context: recording, taking back, linking to a shared
 * loan and merging. Recording either raises the quantity of a matching open record or inserts a
 * new one, and can fill a RecordedCopy that takeBack() later uses to reverse just that call.
 * Reported loans go by their shared id instead of title and owner, and merging joins duplicates
 * that were inserted side by side. The tests read the outcome from the returned pointers and from
 * the number of records left in the store.
 */
#include "models/borrowedbook.h"
#include "models/daycalendar.h"
#include "models/libraryschema.h"
#include "store/modelcontainer.h"

#include <QtTest>

using namespace tomekeeper;

using Bytes = std::optional<QByteArray>;

class TestBorrowedBook : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so the record counts below start from zero; if the container can't be
    // opened, the failed check makes Qt Test skip the test body.
    void init()
    {
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        QVERIFY(m_container);
        context().setAutosaveDelay(0);
    }
    void cleanup() { m_container.reset(); }

    // The stored pair is recorded first and the second pair after it; matches says whether the
    // second call should land on the first record.
    void recordMatching_data()
    {
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("storedOwner");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("matches");
        QTest::newRow("case and outer spaces") << "Dune"
                                               << "Ann"
                                               << "  dUNE "
                                               << "ANN " << true;
        // A tab at the end is trimmed like a space, while the line break in the next row stays
        // part of the title and makes it a different one.
        QTest::newRow("trailing tab trims") << "Dune"
                                            << "Ann"
                                            << "Dune\t"
                                            << "Ann" << true;
        QTest::newRow("trailing line break does not") << "Dune"
                                                      << "Ann"
                                                      << "Dune\n"
                                                      << "Ann" << false;
        QTest::newRow("accent differs") << "Les Misérables"
                                        << "Ann"
                                        << "Les Miserables"
                                        << "Ann" << false;
        // The stored title has é as one code point, the other as e followed by a combining accent,
        // so comparing code points alone would miss this match.
        QTest::newRow("canonically equivalent") << QString::fromUtf8("Les Mis\u00e9rables") << "Ann"
                                                << QString::fromUtf8("Les Mise\u0301rables") << "Ann" << true;
        QTest::newRow("other owner") << "Dune"
                                     << "Ann"
                                     << "Dune"
                                     << "Bob" << false;
        QTest::newRow("inner spaces kept") << "Dune  Messiah"
                                           << "Ann"
                                           << "Dune Messiah"
                                           << "Ann" << false;
    }
    void recordMatching()
    {
        QFETCH(QString, storedTitle);
        QFETCH(QString, storedOwner);
        QFETCH(QString, title);
        QFETCH(QString, owner);
        QFETCH(bool, matches);
        // The store is empty here, so this call has to insert.
        BorrowedBook *stored = BorrowedBook::record(context(), storedTitle, {}, storedOwner, now(), {});
        // The author differs from the first call in every row, including the ones that match,
        // which shows that it has no part in the matching.
        BorrowedBook *second = BorrowedBook::record(context(), title, QStringLiteral("Someone"), owner, now(), {});
        QCOMPARE(second == stored, matches);
        // A match raises the quantity from 1 to 2; otherwise the first record is left as it was.
        QCOMPARE(stored->quantity(), matches ? 2 : 1);
        QCOMPARE(stored->title(), storedTitle); // kept as entered
        QCOMPARE(context().count<BorrowedBook>(), matches ? 1 : 2);
    }

    void returnedRecordIsNeverMatched()
    {
        BorrowedBook *back =
            BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), {});
        // Title and owner stay the same, so the return date alone is what keeps the next call from
        // raising this record's quantity.
        back->setDateReturned(now());
        BorrowedBook *fresh =
            BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), {});
        QVERIFY(fresh != back);
        QCOMPARE(fresh->quantity(), 1);
        QVERIFY(fresh->isStillOut());
        QVERIFY(!back->isStillOut());
    }

    void recordFillsOnlyMissingCover()
    {
        BorrowedBook *book =
            BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), {});
        // The record has no cover yet, so this call supplies one; the later y finds x in place and
        // is dropped, though its copy still counts: 1 + 1 + 1 = 3.
        BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), QByteArray("x"));
        QCOMPARE(book->coverImageData(), Bytes("x"));
        BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), QByteArray("y"));
        QCOMPARE(book->coverImageData(), Bytes("x"));
        QCOMPARE(book->quantity(), 3);
    }

    // Each take-back undoes exactly its own call: a new record goes, a bumped one loses the copy and only
    // the cover that call brought.
    void takeBackUndoesOneRecord()
    {
        // Filled by record() through its last argument, and to be handed back to takeBack()
        // together with the book that record() returned.
        BorrowedBook::RecordedCopy first;
        BorrowedBook *book = BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(),
                                                  QByteArray("x"), &first);
        QVERIFY(first.inserted);
        BorrowedBook::takeBack(context(), *book, first);
        // The record is gone, so the old pointer is not used again; book is assigned afresh by the
        // next call.
        QCOMPARE(context().count<BorrowedBook>(), 0);

        // No RecordedCopy is asked for here, so this copy is never taken back and keeps the record
        // alive to the end.
        book = BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), {});
        BorrowedBook::RecordedCopy withCover;
        QCOMPARE(BorrowedBook::record(context(), QStringLiteral("dune"), {}, QStringLiteral("Ann"), now(),
                                      QByteArray("x"), &withCover),
                 book);
        QVERIFY(!withCover.inserted && withCover.coverAdded);
        BorrowedBook::RecordedCopy keepsCover;
        BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), QByteArray("y"),
                             &keepsCover);
        QVERIFY(!keepsCover.inserted && !keepsCover.coverAdded);
        // The later call is undone first: the quantity drops from 3 to 2, and x stays because this
        // call did not bring it.
        BorrowedBook::takeBack(context(), *book, keepsCover);
        QCOMPARE(book->quantity(), 2);
        QCOMPARE(book->coverImageData(), Bytes("x"));
        // Now the call that brought x is undone, so the cover goes with the copy and the quantity
        // falls to 1.
        BorrowedBook::takeBack(context(), *book, withCover);
        QCOMPARE(book->quantity(), 1);
        QVERIFY(!book->hasCoverImageData());
        QVERIFY(book->isLive());
    }

    // One shared loan, one record: a report finds the record a refresh already linked, whatever its title.
    void aReportedLoanGetsOneRecord()
    {
        const QUuid shared = QUuid::createUuid();
        BorrowedBook *first = BorrowedBook::insertReported(context(), shared, QStringLiteral("Dune"), {},
                                                           QStringLiteral("Ann"), now(), QByteArray("x"));
        QVERIFY(first);
        QCOMPARE(first->cloudLoanID(), std::optional<QUuid>(shared));
        QCOMPARE(first->quantity(), 1);
        QCOMPARE(first->coverImageData(), Bytes("x"));
        // The shared id is already on a record, so the result is null and nothing is inserted,
        // although title and owner are new.
        QVERIFY(!BorrowedBook::insertReported(context(), shared, QStringLiteral("Emma"), {}, QStringLiteral("Bo"),
                                              now(), {}));
        // A fresh id gives a record of its own even though title and owner equal the first one's;
        // the quantity is not raised as record() would do.
        QVERIFY(BorrowedBook::insertReported(context(), QUuid::createUuid(), QStringLiteral("Dune"), {},
                                             QStringLiteral("Ann"), now(), {}));
        QCOMPARE(context().count<BorrowedBook>(), 2);
    }

    void cloudLinkedRecordIsBumpedButNeverMerged()
    {
        BorrowedBook *linked =
            BorrowedBook::record(context(), QStringLiteral("Dune"), {}, QStringLiteral("Ann"), now(), {});
        // Linking does not close the record to record(), so the next call still finds it and
        // raises its quantity to 2.
        linked->setCloudLoanID(QUuid::createUuid());
        QCOMPARE(BorrowedBook::record(context(), QStringLiteral("dune"), {}, QStringLiteral("ann"), now(), {}), linked);
        // Inserted directly, since record() would have found the linked one and made no second
        // record to merge.
        auto *local = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), now()));
        BorrowedBook::mergeLocalActiveDuplicates({linked, local}, context());
        QVERIFY(linked->isLive() && local->isLive());
        QCOMPARE(linked->quantity(), 2);
    }

    void mergeFoldsIntoFirstOfGroup()
    {
        // These are inserted directly to get duplicates that record() would have joined at once.
        auto *a = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), now()));
        // Differs from a only in case for title and owner, and brings what a lacks: an author, a
        // cover and a quantity of 2.
        auto *b = context().insert(std::make_unique<BorrowedBook>(QStringLiteral("dune"), QStringLiteral("Herbert"),
                                                                  QStringLiteral("ann"), now(), std::nullopt,
                                                                  std::nullopt, std::nullopt, 2, QByteArray("X")));
        // The fifth argument is the return date, so this copy is already back and must stay out of
        // the merge.
        auto *c = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), now(), now()));
        auto *other = context().insert(
            std::make_unique<BorrowedBook>(QStringLiteral("Emma"), std::nullopt, QStringLiteral("Ann"), now()));
        BorrowedBook::mergeLocalActiveDuplicates({a, b, c, other}, context());
        // The first record of the group survives: its 1 plus the 2 from b make 3, and it takes
        // over the cover because it had none.
        QCOMPARE(a->quantity(), 3);
        QCOMPARE(a->coverImageData(), Bytes("X"));
        // The author is not carried over, so Herbert is lost with b.
        QCOMPARE(a->author(), std::optional<QString>());
        QVERIFY(b->isDeleted());
        QVERIFY(c->isLive());
        QCOMPARE(c->quantity(), 1);
        QVERIFY(other->isLive());

        // Neither an empty list nor one without duplicates may change anything; a, c and other
        // remain.
        BorrowedBook::mergeLocalActiveDuplicates({}, context());
        BorrowedBook::mergeLocalActiveDuplicates({a, c, other}, context());
        QCOMPARE(context().count<BorrowedBook>(), 3);
    }

    void daysOut()
    {
        const QDateTime borrowed = QDateTime(QDate(2026, 6, 1), QTime(10, 0), QTimeZone("Europe/Berlin"));
        // The clock stands still at 2 June 22:00, 36 hours after borrowing, so one whole day has
        // passed; the override ends with this test.
        DayCalendar::TestOverride calendar(
            DayCalendar(QTimeZone("Europe/Berlin"), DayCalendar::fixedClock(borrowed.addSecs(36 * 3600))));
        BorrowedBook book(QStringLiteral("Dune"), std::nullopt, QStringLiteral("Ann"), borrowed);
        QCOMPARE(book.daysOut(), 1);
        book.setDateReturned(borrowed.addDays(10));
        // Once a return date is set, the count runs to it and no longer to the clock, which still
        // stands at 2 June.
        QCOMPARE(book.daysOut(), 10);
        book.setDateReturned(borrowed.addDays(100)); // any return date, even a future one, means back
        QVERIFY(!book.isStillOut());
    }

private:
    ModelContext &context() { return m_container->mainContext(); }
    // Real time is good enough here, as no test compares the dates it supplies.
    QDateTime now() const { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<ModelContainer> m_container;
};

QTEST_GUILESS_MAIN(TestBorrowedBook)
#include "tst_borrowedbook.moc"
