/*
 * Checks how the sync recognises two entries as one book, picks the one to keep and folds the
 * other into it. The identity rows compare two keys directly and one test calls merge on its own;
 * the others make books in a fresh library, run dedupe() over what the context fetches, then
 * inspect the books or the context. A losing book can still be read through its pointer
 * afterwards, because it is marked deleted in a context that has not been saved.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/loan.h"
#include "services/cloud/personallibrarysyncservice.h"
#include "store/modelcontext.h"
#include "support/memorylibrary.h"

#include <QtTest>

using namespace tomekeeper;

// Books that are one book by the sync's identity are folded into the one with the most details.
class TestBookDeduplication : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row as well as each test, so books made for one case
    // cannot join the groups of the next.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc()));
    }
    void cleanup() { m_library.reset(); }

    void identity_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("wishlist");
        QTest::addColumn<QString>("otherTitle");
        QTest::addColumn<QString>("otherAuthor");
        QTest::addColumn<bool>("otherWishlist");
        QTest::addColumn<bool>("same");
        // Trimming covers the newline as well as spaces, and case is ignored in both title and
        // author.
        QTest::newRow("case and outer spaces") << "Dune"
                                               << "Frank Herbert" << false << "  dUNE \n"
                                               << "FRANK HERBERT " << false << true;
        QTest::newRow("wishlist against shelf") << "Dune"
                                                << "" << false << "Dune"
                                                << "" << true << false;
        // Only outer white space is dropped: the double space inside the title still makes another
        // book.
        QTest::newRow("inner spacing") << "The  Hobbit"
                                       << "" << false << "The Hobbit"
                                       << "" << false << false;
        QTest::newRow("punctuation") << "Dune!"
                                     << "" << false << "Dune"
                                     << "" << false << false;
        QTest::newRow("accents") << "Émile"
                                 << "" << false << "Emile"
                                 << "" << false << false;
        // Three spaces trim to nothing, and that has to give the same key as an author that is not
        // set.
        QTest::newRow("blank author is no author") << "Dune"
                                                   << "   " << false << "Dune"
                                                   << "<none>" << false << true;
        QTest::newRow("an author is another book") << "Dune"
                                                   << "Herbert" << false << "Dune"
                                                   << "<none>" << false << false;
    }
    void identity()
    {
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(bool, wishlist);
        QFETCH(QString, otherTitle);
        QFETCH(QString, otherAuthor);
        QFETCH(bool, otherWishlist);
        QFETCH(bool, same);
        // The empty string goes on as a set but empty author, not as nullopt; only the marker
        // becomes nullopt.
        auto optional = [](const QString &text) {
            return text == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(text);
        };
        QCOMPARE(PersonalLibrarySyncService::identity(title, optional(author), wishlist) ==
                     PersonalLibrarySyncService::identity(otherTitle, optional(otherAuthor), otherWishlist),
                 same);
    }

    // The cover and genre make two details against one for the notes. The loser is also ten days
    // older, which shows that details are weighed before dates.
    void theBookWithMoreDetailsIsKept()
    {
        Book *notesOnly = m_library->book(QStringLiteral("Dune"));
        notesOnly->setNotes(QStringLiteral("signed"));
        notesOnly->setDateAdded(notesOnly->dateAdded().addDays(-10));
        Book *coverAndGenre = m_library->book(QStringLiteral("dune"));
        coverAndGenre->setCoverImageData(QByteArray("cover"));
        coverAndGenre->setGenre(QStringLiteral("SF"));
        const std::vector<Book *> kept = dedupe();
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept.front(), coverAndGenre);
        // The keeper takes what it lacked, and the earlier date.
        QCOMPARE(coverAndGenre->notes(), std::optional<QString>(QStringLiteral("signed")));
        QCOMPARE(coverAndGenre->dateAdded(), notesOnly->dateAdded());
        QVERIFY(notesOnly->isDeleted());
        // No Recently Deleted snapshot.
        QCOMPARE(m_library->context().count<DeletedBook>(), 0);
    }

    // Neither "Emma" has details, so the date decides: the one made second wins because it is 60
    // seconds older. With equal dates, the "Persuasion" made first wins.
    void equalScoresKeepTheEarlierThenTheFirst()
    {
        Book *later = m_library->book(QStringLiteral("Emma"));
        Book *earlier = m_library->book(QStringLiteral("Emma"));
        earlier->setDateAdded(later->dateAdded().addSecs(-60));
        QCOMPARE(dedupe().front(), earlier);

        Book *first = m_library->book(QStringLiteral("Persuasion"));
        Book *second = m_library->book(QStringLiteral("Persuasion"));
        second->setDateAdded(first->dateAdded());
        // The surviving "Emma" is in this list too, so the test searches for the book instead of
        // looking at the front.
        const std::vector<Book *> kept = dedupe();
        QVERIFY(std::find(kept.begin(), kept.end(), first) != kept.end());
        QVERIFY(second->isDeleted());
    }

    // The duplicate is the first argument and the book that receives its data the second. With 2
    // and 3 copies the keeper ends with the larger count, 3. The wishlist folder stays behind
    // although the keeper has none.
    void mergeFillsOnlyBlankFields()
    {
        Book *keeper = m_library->book(QStringLiteral("Dune"), {}, 2);
        keeper->setCoverImageData(QByteArray("cover"));
        keeper->setNotes(QStringLiteral("   "));
        keeper->setDateAdded(keeper->dateAdded().addDays(-1));
        Book *duplicate = m_library->book(QStringLiteral("Dune"), {}, 3);
        duplicate->setWishlistFolder(QStringLiteral("Later"));
        // The outer spaces are gone once the text reaches the keeper, and both location getters
        // return it.
        duplicate->setRawLocation(QStringLiteral("  Hall shelf "));
        PersonalLibrarySyncService::merge(*duplicate, *keeper);
        // Blank notes take the duplicate's, even when it has none; copies are not added.
        QCOMPARE(keeper->notes(), std::nullopt);
        QCOMPARE(keeper->quantity(), 3);
        QCOMPARE(keeper->location(), std::optional<QString>(QStringLiteral("Hall shelf")));
        QCOMPARE(keeper->storageLocation(), std::optional<QString>(QStringLiteral("Hall shelf")));
        QCOMPARE(keeper->wishlistFolder(), std::nullopt);
    }

    // After the merge the keeper has three loans, two of them still out. Its quantity must
    // therefore reach 2, which leaves 2 - 2 = 0 free copies; the returned loan takes up none.
    void loansMoveAndFreeCopiesStayNonNegative()
    {
        Borrower *bo = m_library->borrower(QStringLiteral("Bo"));
        Borrower *cy = m_library->borrower(QStringLiteral("Cy"));
        Book *keeper = m_library->book(QStringLiteral("Dune"));
        // One extra detail settles which book survives, so the checks below can name it.
        keeper->setGenre(QStringLiteral("SF"));
        Book *duplicate = m_library->book(QStringLiteral("Dune"));
        const QDateTime when = keeper->dateAdded();
        m_library->lend(keeper, bo, when);
        m_library->lend(duplicate, cy, when);
        Loan *returned = m_library->lend(duplicate, bo, when.addDays(-30));
        returned->setReturnDate(when.addDays(-2));
        dedupe();
        QCOMPARE(keeper->loans().size(), size_t(3));
        QCOMPARE(returned->book(), keeper);
        QCOMPARE(keeper->quantity(), 2);
        QCOMPARE(keeper->freeCopies(), 0);
    }

    void nothingIsSaved()
    {
        m_library->book(QStringLiteral("Dune"));
        m_library->book(QStringLiteral("Dune"));
        // Saving first clears the pending changes, so those found at the end come from dedupe()
        // alone. Writing them is left to its caller.
        QVERIFY(m_library->context().save());
        dedupe();
        QVERIFY(m_library->context().hasChanges());
    }

private:
    // Fetches anew on each call, so a second call in a test sees the books added since the first.
    std::vector<Book *> dedupe()
    {
        return PersonalLibrarySyncService::deduplicatedLocalBooks(m_library->context().fetch<Book>(),
                                                                  m_library->context());
    }

    std::unique_ptr<MemoryLibrary> m_library;
};

// Starts a core application without a GUI. The moc file is included below because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestBookDeduplication)
#include "tst_bookdeduplication.moc"
