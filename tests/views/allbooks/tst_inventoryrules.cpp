/*
 * Tests the decisions behind the All Books screen as plain functions, without building the screen.
 * Counts and flags go in, and a page, a yes or no, or a finished text comes out. Only the last
 * test needs a store, because whether a book can be lent depends on its loans.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/loan.h"
#include "store/modelcontainer.h"
#include "models/libraryschema.h"
#include "views/allbooks/inventoryrules.h"

#include <QtTest>

using namespace tomekeeper;

// Lets Page values be stored in a test data column and read back with QFETCH.
Q_DECLARE_METATYPE(InventoryRules::Page)

// All Books without pixels: which page shows, what may be done, and the texts of its questions and rows.
class TestInventoryRules : public QObject {
    Q_OBJECT

private slots:
    void page_data()
    {
        QTest::addColumn<int>("owned");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("selecting");
        QTest::addColumn<bool>("covers");
        QTest::addColumn<InventoryRules::Page>("page");
        using Page = InventoryRules::Page;
        // The cases pin the order of the decision. Owning nothing wins over select mode and view
        // mode; then select mode wins, even with nothing shown; then an empty result gives
        // NoMatches. Only with books to show does the view mode choose between List and Grid.
        QTest::newRow("no books, even while selecting") << 0 << 0 << true << false << Page::NoBooks;
        QTest::newRow("no books in covers") << 0 << 0 << false << true << Page::NoBooks;
        QTest::newRow("selecting with nothing shown") << 3 << 0 << true << true << Page::Select;
        QTest::newRow("nothing matches") << 3 << 0 << false << false << Page::NoMatches;
        QTest::newRow("rows") << 3 << 2 << false << false << Page::List;
        QTest::newRow("covers") << 3 << 2 << false << true << Page::Grid;
    }
    void page()
    {
        QFETCH(int, owned);
        QFETCH(int, shown);
        QFETCH(bool, selecting);
        QFETCH(bool, covers);
        QFETCH(InventoryRules::Page, page);
        // With 3 owned, 0 shown and selecting off, the answer is NoMatches; with 2 shown it
        // depends on the view mode alone.
        QCOMPARE(InventoryRules::page(owned, shown, selecting, covers ? BookViewMode::Covers : BookViewMode::List),
                 page);
    }

    void enabling()
    {
        // Both checks take a count and turn true from one upwards.
        QVERIFY(!InventoryRules::canSelect(0));
        QVERIFY(InventoryRules::canSelect(1));
        QVERIFY(!InventoryRules::canDeleteSelected(0));
        QVERIFY(InventoryRules::canDeleteSelected(2));
    }

    void deleteTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        // One is the only singular. The title uses a small "book" and the button a capital "Book",
        // so neither text can be built from the other.
        QTest::newRow("one") << 1 << QStringLiteral("Delete 1 book?") << QStringLiteral("Delete 1 Book");
        QTest::newRow("two") << 2 << QStringLiteral("Delete 2 books?") << QStringLiteral("Delete 2 Books");
    }
    void deleteTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QCOMPARE(InventoryRules::bulkDeleteTitle(count), title);
        QCOMPARE(InventoryRules::bulkDeleteButtonText(count), button);
        // This text carries the bare number and has no plural form, so it needs no column in the
        // table.
        QCOMPARE(InventoryRules::deleteSelectedText(count), QStringLiteral("Delete Selected (%1)").arg(count));
    }

    // Lending, its menu entry and the row's spoken Lend capsule all follow the free copies.
    void lendFollowsFreeCopies()
    {
        // Free copies are worked out from a book's loans, so book, borrower and loan are inserted
        // into a real in-memory store.
        auto container = ModelContainer::openInMemory(LibrarySchema::schema());
        ModelContext &context = container->mainContext();
        Book *book = context.insert(std::make_unique<Book>(QStringLiteral("Emma")));
        QCOMPARE(InventoryRules::singleDeleteTitle(*book), QStringLiteral("Delete \"Emma\"?"));
        QCOMPARE(InventoryRules::deleteMenuText(*book), QStringLiteral("Delete \"Emma\""));
        QVERIFY(InventoryRules::canLend(*book));
        // The description is optional: it names the Lend button while a copy is free and has no
        // value otherwise.
        QCOMPARE(InventoryRules::rowDescription(*book), std::optional<QString>(QStringLiteral("Buttons: Lend")));

        auto *ann = context.insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        // The quantity was never set, so this single loan takes the last free copy and must flip
        // both answers.
        context.insert(std::make_unique<Loan>(book, ann, QDateTime::currentDateTime(), std::nullopt));
        QVERIFY(!InventoryRules::canLend(*book));
        QVERIFY(!InventoryRules::rowDescription(*book));
    }
};

QTEST_MAIN(TestInventoryRules)
#include "tst_inventoryrules.moc"
