/*
 * Calls the functions of WishlistRules on books in a new in-memory library and compares the
 * resulting fields, addresses and texts exactly. The library is given a fixed time, so dates can
 * be checked for equality. Where the listing matters, a LiveQuery built from wishlistBooks() runs
 * beside the changes; it is read right after it is built, or after posted events have been
 * delivered.
 */
#include "buildconfig.h"
#include "models/book.h"
#include "models/deletedbook.h"
#include "store/livequery.h"
#include "support/memorylibrary.h"
#include "views/wishlist/wishlistrules.h"

#include <QtTest>
#include <QUrlQuery>

using namespace tomekeeper;

namespace {
using Text = std::optional<QString>;
// The library's clock in these tests; dateAdded() and deletedAt() are expected to equal it without
// any tolerance.
const QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(10, 30), Qt::UTC);
} // namespace

// The wishlist's books: which are listed, adding, Got It, removal and the bookstore search.
class TestWishlistRules : public QObject {
    Q_OBJECT

private slots:
    // A new library for each row keeps the counts exact, such as the single snapshot expected
    // after a removal.
    void init()
    {
        m_library = std::make_unique<MemoryLibrary>(now);
    }
    void cleanup()
    {
        m_library.reset();
    }

    // Titles are compared by character code: capitals come before small letters and "é" after
    // both. Sorting by language rules would bring "Apple" and "apple" together.
    void listsWishedForBooksInPlainTitleOrder()
    {
        for (const char *title : {"apple", "éclair", "Zebra", "Eclair", "Apple"})
            WishlistRules::addBook(context(), QString::fromUtf8(title));
        // Inserted directly and not through addBook(), this book is not on the wishlist, so it has
        // to be absent from the result.
        context().insert(std::make_unique<Book>(QStringLiteral("Owned")));
        LiveQuery<Book> wishlist(context(), WishlistRules::wishlistBooks());
        QStringList titles;
        for (const Book *book : wishlist.results())
            titles << book->title();
        QCOMPARE(titles, QStringList({"Apple", "Eclair", "Zebra", "apple", "éclair"}));
    }

    // Two books of one title stay two books. The first shows the defaults, the second that given
    // values are stored untouched.
    void addKeepsWhatItReceives()
    {
        Book *first = WishlistRules::addBook(context(), QStringLiteral("Dune"));
        Book *second = WishlistRules::addBook(context(), QStringLiteral("Dune"), QStringLiteral(" Frank Herbert "),
                                              QStringLiteral(""), QByteArray("cover"));
        QVERIFY(first != second && first->id() != second->id());
        for (const Book *book : {first, second}) {
            QVERIFY(book->isLive());
            QVERIFY(book->onWishlist());
            QCOMPARE(book->wishlistFolder(), Text());
            QCOMPARE(book->quantity(), 1);
            QCOMPARE(book->dateAdded(), now);
            QCOMPARE(book->notes(), Text());
            QCOMPARE(book->rawScanText(), Text());
            QCOMPARE(book->location(), Text());
            QCOMPARE(book->storageLocation(), Text());
            QCOMPARE(book->tags(), Text());
        }
        QCOMPARE(first->author(), Text());
        QCOMPARE(first->genre(), Text());
        QVERIFY(!first->hasCoverImageData());
        // The spaces around the author are kept, and the empty genre stays an empty text instead
        // of turning into no genre.
        QCOMPARE(second->author(), Text(" Frank Herbert "));
        QCOMPARE(second->genre(), Text(""));
        QCOMPARE(second->coverImageData(), std::optional<QByteArray>("cover"));
    }

    // The folder has to be gone afterwards whether it held a name, only a space, or nothing.
    void gotIt_data()
    {
        QTest::addColumn<Text>("folder");
        QTest::newRow("filed") << Text("Gifts");
        QTest::newRow("blank folder") << Text(" ");
        QTest::newRow("unfiled") << Text();
    }
    void gotIt()
    {
        QFETCH(Text, folder);
        // An owned book of the same title tempts a merge: the quantities must stay 2 and 3 and not
        // become 5.
        Book *owned = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        owned->setQuantity(2);
        Book *wished = WishlistRules::addBook(context(), QStringLiteral("Dune"), QStringLiteral("Frank Herbert"),
                                              QStringLiteral("Science fiction"), QByteArray("cover"));
        wished->setWishlistFolder(folder);
        wished->setQuantity(3);
        // A date other than the library's present time reveals whether gotIt() resets it.
        wished->setDateAdded(now.addDays(-40));
        wished->setTags(QStringLiteral("desert"));
        wished->setRawLocation(QStringLiteral("Hall"));
        // Saving first leaves no pending changes, so hasChanges() further down can be put down to
        // gotIt().
        QVERIFY(context().save());
        LiveQuery<Book> wishlist(context(), WishlistRules::wishlistBooks());
        QCOMPARE(wishlist.size(), 1);

        WishlistRules::gotIt(*wished);
        QVERIFY(!wished->onWishlist());
        QCOMPARE(wished->wishlistFolder(), Text());
        QCOMPARE(wished->quantity(), 3);
        QCOMPARE(wished->title(), QStringLiteral("Dune"));
        QCOMPARE(wished->author(), Text("Frank Herbert"));
        QCOMPARE(wished->genre(), Text("Science fiction"));
        QCOMPARE(wished->coverImageData(), std::optional<QByteArray>("cover"));
        QCOMPARE(wished->dateAdded(), now.addDays(-40));
        QCOMPARE(wished->tags(), Text("desert"));
        QCOMPARE(wished->location(), Text("Hall"));
        QCOMPARE(owned->quantity(), 2); // no merge with the owned book of that title
        QVERIFY(owned->isLive() && wished->isLive());
        QVERIFY(context().hasChanges()); // left to automatic saving

        // The live query follows changes through posted events, so its size is checked only once
        // they are delivered.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(wishlist.size(), 0);
    }

    void removalKeepsASnapshot()
    {
        Book *wished = WishlistRules::addBook(context(), QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        // Copied before the removal, so the snapshot is compared with a value taken while the book
        // was still in the library.
        const QUuid id = wished->id();
        WishlistRules::removeFromWishlist(*wished, context());
        QVERIFY(wished->isDeleted());
        const auto snapshots = context().fetch<DeletedBook>();
        QCOMPARE(snapshots.size(), size_t(1));
        QCOMPARE(snapshots[0]->bookID(), id);
        QCOMPARE(snapshots[0]->title(), QStringLiteral("Dune"));
        QCOMPARE(snapshots[0]->deletedAt(), now);
    }

    // The "query" column is the encoded text in the address, and "searched" is what a reader gets
    // back after decoding it once.
    void bookstoreSearch_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Text>("author");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("searched");
        // A bare "+" in a query is widely read as a space, so it has to be sent as %2B, and the
        // space as %20.
        QTest::newRow("plus signs") << "C++ Primer" << Text() << "k=C%2B%2B%20Primer&i=stripbooks"
                                    << "C++ Primer";
        QTest::newRow("title and author") << "Dune" << Text("Frank Herbert") << "k=Dune%20Frank%20Herbert&i=stripbooks"
                                          << "Dune Frank Herbert";
        // An empty author counts as none; joining it with a space would have left "Dune " behind.
        QTest::newRow("no trailing space without an author") << "Dune" << Text("") << "k=Dune&i=stripbooks"
                                                             << "Dune";
        // Left as they are, "&", "=" and "#" would split or cut off the query, and "%" would begin
        // an escape.
        QTest::newRow("delimiters") << "100% Pure & Simple = #1?" << Text()
                                    << "k=100%25%20Pure%20%26%20Simple%20%3D%20%231%3F&i=stripbooks"
                                    << "100% Pure & Simple = #1?";
        // The title itself contains "%2B". Its percent sign becomes %25, so decoding once gives
        // back "%2B" and not a plus sign.
        QTest::newRow("escapes stay text") << "%2B a;b" << Text() << "k=%252B%20a%3Bb&i=stripbooks"
                                           << "%2B a;b";
        // Title and author are joined with a space and trimmed as a whole. The tab in front and
        // the space at the end go, while the title's own trailing space plus the joining one
        // remain as %20%20.
        QTest::newRow("beyond ASCII, trimmed at the ends only")
            << QString::fromUtf8("\tCrème brûlée ") << Text(QString::fromUtf8("日本 "))
            << "k=Cr%C3%A8me%20br%C3%BBl%C3%A9e%20%20%E6%97%A5%E6%9C%AC&i=stripbooks"
            << QString::fromUtf8("Crème brûlée  日本");
    }
    void bookstoreSearch()
    {
        QFETCH(QString, title);
        QFETCH(Text, author);
        QFETCH(QString, query);
        QFETCH(QString, searched);
        Book *book = WishlistRules::addBook(context(), title, author);
        const std::optional<QUrl> url = WishlistRules::bookstoreSearchUrl(*book);
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded),
                 QStringLiteral("https://%1/s?%2").arg(QString::fromLatin1(buildconfig::bookstoreHost), query));
        // Parsing the address again proves that exactly two items come out, in this order,
        // whatever characters the title holds.
        const QUrlQuery items(*url);
        QCOMPARE(items.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"k", searched}, {"i", "stripbooks"}}));
    }

    // Compares the user's texts to the letter, including the curly and straight quotation marks,
    // which differ between messages. A count of zero is still shown, and a null book selects the
    // general hint.
    void texts()
    {
        Book *book = WishlistRules::addBook(context(), QStringLiteral("Dune"));
        QCOMPARE(WishlistRules::navigationTitle(0), QStringLiteral("Wishlist (0)"));
        QCOMPARE(WishlistRules::navigationTitle(12), QStringLiteral("Wishlist (12)"));
        QCOMPARE(WishlistRules::newFolderMessage(book), QStringLiteral("“Dune” will move into the new folder."));
        QCOMPARE(WishlistRules::newFolderMessage(nullptr),
                 QStringLiteral("Drag books into the new folder, or use a book's “Move to Folder” menu."));
        QCOMPARE(WishlistRules::removeConfirmationTitle(*book), QStringLiteral("Remove \"Dune\" from the wishlist?"));
        QCOMPARE(WishlistRules::folderMenuLabel(*book), QStringLiteral("No Folder"));
        // The label shows the folder text as stored, with its leading space, rather than the
        // trimmed name.
        book->setWishlistFolder(QStringLiteral(" gifts"));
        QCOMPARE(WishlistRules::folderMenuLabel(*book), QStringLiteral(" gifts"));
    }

private:
    ModelContext &context() { return m_library->context(); }

    std::unique_ptr<MemoryLibrary> m_library;
};

// No window system is needed; the application object it creates is what lets gotIt() deliver
// posted events.
QTEST_GUILESS_MAIN(TestWishlistRules)
#include "tst_wishlistrules.moc"
