/*
 * Exercises the duplicate merge on an in-memory library: books are added in a chosen order,
 * mergeDuplicates() runs once over the context, and its return value is compared with the books
 * that remain. That value counts books merged away, not groups, and statusText() turns it into the
 * sentence shown to the user. The order of insertion is part of the input, because it affects both
 * which book stays and what an authorless book joins. Raw book pointers are read after the merge
 * to see which were deleted.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/loan.h"
#include "store/modelcontext.h"
#include "support/memorylibrary.h"
#include "views/profile/duplicatebookmerge.h"

#include <QtTest>

using namespace tomekeeper;

namespace {
// One fixed moment in UTC serves the library and the loan dates, so results do not depend on the
// clock or time zone.
const QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(10, 30), Qt::UTC);
} // namespace

// Merge Duplicate Books: which books are the same, which one stays and what it takes over.
class TestDuplicateBookMerge : public QObject {
    Q_OBJECT

private slots:
    void init() { m_library = std::make_unique<MemoryLibrary>(start); }
    void cleanup() { m_library.reset(); }

    void emptyAndWishlistOnly()
    {
        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 0);
        // One Dune is wished for and the other is owned, so they are not duplicates even though
        // the titles are equal.
        m_library->book(QStringLiteral("Dune"))->setOnWishlist(true);
        m_library->book(QStringLiteral("Dune"));
        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 0);
        QCOMPARE(context().fetch<Book>().size(), std::size_t(2));
        QCOMPARE(DuplicateBookMerge::statusText(0),
                 QString::fromUtf8("No duplicates found — your library is already tidy."));
    }

    void sameBook_data()
    {
        QTest::addColumn<QString>("title1");
        QTest::addColumn<QString>("author1");
        QTest::addColumn<QString>("title2");
        QTest::addColumn<QString>("author2");
        QTest::addColumn<bool>("same");
        // Punctuation and case are ignored and the author's words may come in another order: both
        // sides come down to j, r, r and tolkien.
        QTest::newRow("case, punctuation, author word order") << "The Hobbit"
                                                              << "J.R.R. Tolkien"
                                                              << "the hobbit!"
                                                              << "Tolkien, J. R. R." << true;
        // Leading articles count as words, so "The Hobbit" and "Hobbit" stay apart.
        QTest::newRow("a missing word") << "The Hobbit"
                                        << ""
                                        << "Hobbit"
                                        << "" << false;
        // A title without a letter or digit leaves nothing to compare, so two such books are not
        // merged even when their text is identical.
        QTest::newRow("no letter or digit") << "!!!"
                                            << ""
                                            << "!!!"
                                            << "" << false;
        QTest::newRow("different authors") << "Dune"
                                           << "Herbert"
                                           << "Dune"
                                           << "Anderson" << false;
        // A missing author matches a given one; only two different authors keep equal titles
        // apart.
        QTest::newRow("one author absent") << "Dune"
                                           << ""
                                           << "Dune"
                                           << "Herbert" << true;
    }
    void sameBook()
    {
        QFETCH(QString, title1);
        QFETCH(QString, author1);
        QFETCH(QString, title2);
        QFETCH(QString, author2);
        QFETCH(bool, same);
        // Empty table cells become nullopt, so the book has no author instead of an author with an
        // empty name.
        auto optional = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
        m_library->book(title1, optional(author1));
        m_library->book(title2, optional(author2));
        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), same ? 1 : 0);
        QCOMPARE(context().fetch<Book>().size(), std::size_t(same ? 1 : 2));
    }

    void authorlessBookJoinsEveryOne()
    {
        m_library->book(QStringLiteral("Emma"));
        m_library->book(QStringLiteral("Emma"), QStringLiteral("A"));
        m_library->book(QStringLiteral("Emma"), QStringLiteral("B"));
        // A and B differ from each other, but both match the authorless book that comes first, so
        // three books become one and 2 are counted.
        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 2);
        QCOMPARE(DuplicateBookMerge::statusText(2), QStringLiteral("Merged 2 duplicates."));
        QCOMPARE(context().fetch<Book>().size(), std::size_t(1));
    }

    void authorlessBookLastJoinsTheFirstOnly()
    {
        Book *a = m_library->book(QStringLiteral("Emma"), QStringLiteral("A"));
        Book *b = m_library->book(QStringLiteral("Emma"), QStringLiteral("B"));
        m_library->book(QStringLiteral("Emma"));
        // With A and B already apart, the authorless book is merged into just one of them. The
        // same three books thus give 1 here and 2 in the test above, purely because of their
        // order.
        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 1);
        QCOMPARE(DuplicateBookMerge::statusText(1), QStringLiteral("Merged 1 duplicate."));
        QVERIFY(!a->isDeleted());
        QVERIFY(!b->isDeleted());
    }

    void keeperWithCoverTakesLoansAndMissingDetails()
    {
        Book *first = m_library->book(QStringLiteral("Dune"), std::nullopt, 2);
        first->setGenre(QStringLiteral("Science fiction"));
        // This sets tags that are present but empty. The keeper has none of its own, so it must
        // end up with the empty value and not with nullopt.
        first->setTags(QString());
        first->setLocation(QStringLiteral("Hall shelf"));
        Book *second = m_library->book(QStringLiteral("Dune"), QStringLiteral("Frank Herbert"), 3);
        // The cover decides which book stays: the second is kept although the first was added
        // earlier.
        second->setCoverImageData(QByteArray("cover"));
        second->setGenre(QStringLiteral("Classics"));
        second->setNotes(QStringLiteral("Signed"));
        Borrower *ann = m_library->borrower(QStringLiteral("Ann"));
        Loan *loan = m_library->lend(first, ann, start);

        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 1);
        QVERIFY(first->isDeleted());
        QCOMPARE(loan->book(), second);
        // Quantities are not added up: 2 and 3 give 3, not 5. The keeper's own genre also stays,
        // and only details it lacks, such as the location, come from the other book.
        QCOMPARE(second->quantity(), qint64(3));
        QCOMPARE(second->genre(), std::optional<QString>(QStringLiteral("Classics")));
        QCOMPARE(second->notes(), std::optional<QString>(QStringLiteral("Signed")));
        QCOMPARE(second->author(), std::optional<QString>(QStringLiteral("Frank Herbert")));
        QCOMPARE(second->tags(), std::optional<QString>(QString()));
        QCOMPARE(second->effectiveLocation(), std::optional<QString>(QStringLiteral("Hall shelf")));
        // Merged-away books leave no Recently Deleted entry.
        QVERIFY(context().fetch<DeletedBook>().empty());
    }

    void keeperOwnsEveryCopyStillLentOut()
    {
        Book *first = m_library->book(QStringLiteral("Dune"), std::nullopt, 2);
        Book *second = m_library->book(QStringLiteral("Dune"), std::nullopt, 1);
        for (const QString &name : {QStringLiteral("Ann"), QStringLiteral("Bo")})
            m_library->lend(first, m_library->borrower(name), start);
        m_library->lend(second, m_library->borrower(QStringLiteral("Cy")), start);
        Loan *returned = m_library->lend(second, m_library->borrower(QStringLiteral("Di")), start);
        // A returned loan moves to the keeper like the others but no longer occupies a copy.
        returned->setReturnDate(start.addDays(3));

        QCOMPARE(DuplicateBookMerge::mergeDuplicates(context()), 1);
        QCOMPARE(first->loans().size(), std::size_t(4));
        // Two open loans on the first book and one on the second need 3 copies, more than either
        // book's own 2 or 1, so the quantity rises to 3. Free copies are then 3 - 3 = 0, while the
        // returned loan makes the total 4 loans.
        QCOMPARE(first->quantity(), qint64(3));
        QCOMPARE(first->freeCopies(), qint64(0));
    }

private:
    ModelContext &context() { return m_library->context(); }
    std::unique_ptr<MemoryLibrary> m_library;
};

// The merge works on models alone, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestDuplicateBookMerge)
#include "tst_duplicatebookmerge.moc"
