/*
 * Checks the wishlist's folder list and its drag and drop against an in-memory library and
 * settings files in a temporary directory. init() builds the container, the preferences and the
 * live query; setUp() then adds books, lets the query catch up and calls reopen(), which stores a
 * folder order and builds WishlistFolders and WishlistDrop on top of it. After an action the tests
 * compare up to three results: the list shown by folders(), the order written to the preferences,
 * and the folder text on the books as told by describeBooks(). Functions ending in _data supply
 * the rows for the test of the same name.
 */
#include "models/book.h"
#include "models/libraryschema.h"
#include "platform/desktop/preferences.h"
#include "store/modelcontainer.h"
#include "store/uuidtext.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistfolders.h"
#include "views/wishlist/wishlistrules.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
using Text = std::optional<QString>;
}

// Books are written "Title:folder" ("Title" alone is unfiled; a leading "!" makes the book owned), listed
// by title. In drops, "#Title" stands for that book's identifier and "#title" for it in lower case.
class TestWishlistFolders : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, not just once per test function, so no row sees the books or
    // settings of another. The counter gives each row a settings file of its own within the shared
    // directory.
    void init()
    {
        // Fixes the default locale, so code that consults it behaves alike on every machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_container = ModelContainer::openInMemory(LibrarySchema::schema());
        context().setAutosaveDelay(0);
        m_preferencesPath = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_files));
        m_preferences = Preferences::inFile(m_preferencesPath);
        m_books = std::make_unique<LiveQuery<Book>>(context(), WishlistRules::wishlistBooks());
        // The empty QVariant makes reopen() remove the order key, so a test that skips setUp()
        // starts with no stored order.
        reopen({});
    }
    // Tears down in the reverse of the order in init(): the drop object was built on the folders,
    // the folders on the query, and the query on the container's context.
    void cleanup()
    {
        m_drop.reset();
        m_folders.reset();
        m_books.reset();
        m_container.reset();
    }

    // A value counts as an order only when it is a list made up of texts; the rest read as no
    // order. Being convertible to text is not enough, which is why 42 and the bytes give an empty
    // list.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("missing") << QVariant() << QStringList();
        // The leading space survives here because folderOrder() reports the names as stored;
        // trimming shows up later, in folders().
        QTest::newRow("names") << QVariant(QStringList{"Later", " Gifts"}) << QStringList{"Later", " Gifts"};
        QTest::newRow("list of texts") << QVariant(QVariantList{"Later", "Gifts"}) << QStringList{"Later", "Gifts"};
        // One element of another type discards the whole list: the result is empty, not "Later"
        // alone.
        QTest::newRow("list with a number") << QVariant(QVariantList{"Later", 3}) << QStringList();
        QTest::newRow("number") << QVariant(42) << QStringList();
        QTest::newRow("bytes") << QVariant(QByteArray("Later")) << QStringList();
        QTest::newRow("map") << QVariant(QVariantMap{{"Later", 1}}) << QStringList();
    }
    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, order);
        // The new WishlistFolders is built after the value is stored, so it meets the value the
        // way it would at program start.
        reopen(stored);
        QCOMPARE(m_folders->folderOrder(), order);
    }

    // What a settings file holds after a restart, where a list of one name reads as a plain text.
    void storedFileText_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("order");
        // The quotes keep the comma inside the second name, so this line holds two names and not
        // three.
        QTest::newRow("list") << "wishlistFolderOrder=Later, \"a, b\"" << QStringList{"Later", "a, b"};
        QTest::newRow("one name") << "wishlistFolderOrder=Later" << QStringList{"Later"};
        // This is how QSettings writes an empty list to an INI file, so it has to read back as no
        // names.
        QTest::newRow("empty list") << "wishlistFolderOrder=@Invalid()" << QStringList();
        // The @ forms carry a typed value. Bytes and a rectangle are not texts, even where their
        // content looks like a folder name.
        QTest::newRow("bytes") << "wishlistFolderOrder=@ByteArray(Later)" << QStringList();
        QTest::newRow("rectangle") << "wishlistFolderOrder=@Rect(1 2 3 4)" << QStringList();
    }
    void storedFileText()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, order);
        QCOMPARE(WishlistFolders::storedOrder(*preferencesFromFileText(line.toUtf8())), order);
    }

    // The rows cover the list shapes that are written differently: several names with a comma and
    // a line break to escape, a single name that reads back as plain text, and an empty list.
    void orderSurvivesRestart_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::newRow("several") << QStringList{"Later", "a, b", "\nPoetry"};
        QTest::newRow("one") << QStringList{"Later"};
        QTest::newRow("none") << QStringList();
    }
    void orderSurvivesRestart()
    {
        QFETCH(QStringList, order);
        // Creating and later deleting an extra folder forces a write in the "none" row too. The
        // order goes from empty to "Old" and back to empty, so the file shows how an emptied list
        // is saved.
        m_folders->createFolder(QStringLiteral("Old"));
        for (const QString &name : order)
            m_folders->createFolder(name);
        m_folders->deleteFolder(QStringLiteral("Old"));
        // Pushes the pending values to disk; the file is read directly just below.
        m_preferences->sync();
        QFile file(m_preferencesPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are parsed again from a copy under a new path, so a value still held in memory
        // by m_preferences cannot stand in for what the file says.
        QCOMPARE(WishlistFolders::storedOrder(*preferencesFromFileText(file.readAll())), order);
    }

    // The list is the stored names in their order, followed by the names found only on wishlist
    // books. Names are trimmed, blanks dropped, and spellings that differ only in case shown once.
    void folderList_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QStringList>("folders");
        // B and C name the same folder as " art " and "Art". B comes first by title, so its form
        // is shown, trimmed to "art". Gifts is already stored and is not added again.
        QTest::newRow("stored order first, then the form on the first title")
            << QStringList{"Later", "Gifts"} << QStringList{"A:Gifts", "B: art ", "C:Art"}
            << QStringList{"Later", "Gifts", "art"};
        // C is inserted first here, yet B's "Art" wins, so the form follows the title order of the
        // query and not the order of insertion.
        QTest::newRow("the first title wins whatever the insertion order")
            << QStringList{"Later", "Gifts"} << QStringList{"C: art\t", "B:Art"}
            << QStringList{"Later", "Gifts", "Art"};
        // Six stored entries shrink to one: the second "Later" and "later" repeat the first, and
        // the other three are blank.
        QTest::newRow("stored repeats and blanks")
            << QStringList{"Later", "Later", "later", "   ", "\t", ""} << QStringList() << QStringList{"Later"};
        QTest::newRow("stored form beats the books'")
            << QStringList{"gifts"} << QStringList{"A:Gifts", "B:GIFTS"} << QStringList{"gifts"};
        // A case-sensitive comparison would put "Poetry" ahead of "art". "zen" is shown and not
        // "Zen" because A precedes D by title.
        QTest::newRow("book names alphabetically, ignoring case")
            << QStringList() << QStringList{"A:zen", "B:Poetry", "C:art", "D:Zen"}
            << QStringList{"art", "Poetry", "zen"};
        // The three books differ in what they hold, namely spaces, an empty text and no folder at
        // all, but none of them adds a name.
        QTest::newRow("blank book names are unfiled")
            << QStringList() << QStringList{"A:   ", "B:", "C"} << QStringList();
        // Trimming takes spaces and tabs but leaves line breaks, so " \n " becomes a folder named
        // "\n" instead of counting as blank.
        QTest::newRow("line breaks stay")
            << QStringList{" \n "} << QStringList{"A:\tPoetry\n"} << QStringList{"\n", "Poetry\n"};
        QTest::newRow("owned books name no folder") << QStringList() << QStringList{"!A:Gifts"} << QStringList();
        QTest::newRow("nothing") << QStringList() << QStringList() << QStringList();
    }
    void folderList()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, books);
        QFETCH(QStringList, folders);
        setUp(stored, books);
        QCOMPARE(m_folders->folders(), folders);
    }

    void membership()
    {
        setUp({}, {"A: art ", "B:Art", "C", "D:   ", "E:Zen", "!F:art"});
        // A book belongs to a folder when its own text, trimmed, equals the name ignoring case, so
        // both " art " and "Art" answer to "ART". F has the same folder text but is owned and
        // stays out.
        QCOMPARE(titles(m_folders->books(QStringLiteral("ART"))), QStringList({"A", "B"}));
        // No name asks for the unfiled books. D counts among them because its folder is only
        // spaces.
        QCOMPARE(titles(m_folders->books(std::nullopt)), QStringList({"C", "D"}));
        QVERIFY(m_folders->books(QStringLiteral("Poetry")).empty());
        QVERIFY(WishlistFolders::isInFolder(*book("B"), QStringLiteral("art")));
        QVERIFY(!WishlistFolders::isInFolder(*book("B"), std::nullopt));
    }

    // Every row types a name for book A. The expected columns are the list shown, the order
    // written to the preferences, and the books afterwards.
    void create_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("trimmed, at the end")
            << QStringList{"Later"} << QStringList{"A"} << " Poetry\t" << QStringList{"Later", "Poetry"}
            << QStringList{"Later", "Poetry"} << QStringList{"A:Poetry"};
        // The list keeps its stored form "Poetry", while the book receives the text as typed,
        // "poetry". Both name one folder because names are compared ignoring case.
        QTest::newRow("existing in another case joins it")
            << QStringList{"Later", "Poetry"} << QStringList{"A"} << "poetry" << QStringList{"Later", "Poetry"}
            << QStringList{"Later", "Poetry"} << QStringList{"A:poetry"};
        // A blank name changes nothing at all: no folder appears and A stays unfiled.
        QTest::newRow("blank") << QStringList{"Later"} << QStringList{"A"} << " \t " << QStringList{"Later"}
                               << QStringList{"Later"} << QStringList{"A"};
        QTest::newRow("empty") << QStringList() << QStringList{"A"} << "" << QStringList() << QStringList()
                               << QStringList{"A"};
        QTest::newRow("line breaks are part of the name")
            << QStringList{"Later"} << QStringList{"A"} << " Poetry\n " << QStringList{"Later", "Poetry\n"}
            << QStringList{"Later", "Poetry\n"} << QStringList{"A:Poetry\n"};
        // Until now the order was merely the alphabetical order of the books' names. Choosing a
        // known name writes that list down as "art", "Gifts". A now carries "Art" and is first by
        // title, but the stored "art" outranks it.
        QTest::newRow("a name only books carry fixes the list")
            << QStringList() << QStringList{"A", "B:Gifts", "C:art"} << "Art" << QStringList{"art", "Gifts"}
            << QStringList{"art", "Gifts"} << QStringList{"A:Art", "B:Gifts", "C:art"};
        // Gifts was known only from book B. It is written along with the new name, between the
        // stored "Later" and the added "Zen".
        QTest::newRow("a new name fixes the list too")
            << QStringList{"Later"} << QStringList{"A", "B:Gifts"} << "Zen" << QStringList{"Later", "Gifts", "Zen"}
            << QStringList{"Later", "Gifts", "Zen"} << QStringList{"A:Zen", "B:Gifts"};
    }
    void create()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, books);
        QFETCH(QString, typed);
        setUp(stored, books);
        m_folders->createFolder(typed, book("A"));
        // The test delivers no posted events between the call and these checks, so the list has to
        // be right at once and not after the next turn of the event loop.
        QTEST(m_folders->folders(), "folders");
        QTEST(WishlistFolders::storedOrder(*m_preferences), "order");
        QTEST(describeBooks(), "after");
    }

    void createWithoutBook()
    {
        setUp({"Later"}, {});
        QSignalSpy spy(m_folders.get(), &WishlistFolders::folderOrderChanged);
        // With no book given, the new folder exists only in the stored order.
        m_folders->createFolder(QStringLiteral("Gifts"));
        m_folders->createFolder(QStringLiteral("GIFTS"));
        QCOMPARE(spy.count(), 1); // a known name writes nothing
        QCOMPARE(m_folders->folders(), QStringList({"Later", "Gifts"}));
    }

    // Expected orders may hold a name twice. They read as if the books were renamed first, the
    // full list taken next, and the old name then replaced in it.
    void rename_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("after");
        const QStringList stored{"Later", "Gifts", "Zen"};
        const QStringList books{"A:Gifts", "B: gifts", "C:Later"};
        // B's " gifts" belongs to the same folder and is rewritten to the new text, losing its
        // space. The order gains no extra entry, since "gifts" and "Gifts" are one name.
        QTest::newRow("case only, in place")
            << stored << books << "Gifts"
            << "gifts" << QStringList{"Later", "gifts", "Zen"} << QStringList{"Later", "gifts", "Zen"}
            << QStringList{"A:gifts", "B:gifts", "C:Later"};
        // The typed text trims to exactly the old name, so nothing is written and B keeps its "
        // gifts". A change of case alone, as in the row above, does rewrite the books.
        QTest::newRow("same name once trimmed") << stored << books << "Gifts"
                                                << "Gifts " << stored << stored << books;
        QTest::newRow("blank") << stored << books << "Gifts"
                               << "\t" << stored << stored << books;
        // The books' new name is listed once more at the end of the stored order; the list shows it once.
        QTest::newRow("keeps its place") << stored << books << "Gifts"
                                         << " Presents" << QStringList{"Later", "Presents", "Zen"}
                                         << QStringList{"Later", "Presents", "Zen", "Presents"}
                                         << QStringList{"A:Presents", "B:Presents", "C:Later"};
        // Gifts is replaced where it stands, which stores "Later" twice in a row. The list shows
        // the first of them, so the merged folder keeps the earlier place.
        QTest::newRow("merge into an earlier folder")
            << stored << books << "Gifts"
            << "Later" << QStringList{"Later", "Zen"} << QStringList{"Later", "Later", "Zen"}
            << QStringList{"A:Later", "B:Later", "C:Later"};
        // The first entry turns into "zen" and the old "Zen" remains stored at the end. The list
        // hides the second as a repeat, so both the place and the spelling come from the renamed
        // entry.
        QTest::newRow("merge into a later folder takes the earlier place")
            << stored << books << "Later"
            << "zen" << QStringList{"zen", "Gifts"} << QStringList{"zen", "Gifts", "Zen"}
            << QStringList{"A:Gifts", "B: gifts", "C:zen"};
        // Nothing is stored beforehand, so the order is written from the names the books carry
        // after the renaming. "art" has no entry to replace, and "Art Books" is stored once rather
        // than twice.
        QTest::newRow("a folder only books name")
            << QStringList() << QStringList{"A: art ", "B:Zen"} << "art"
            << "Art Books" << QStringList{"Art Books", "Zen"} << QStringList{"Art Books", "Zen"}
            << QStringList{"A:Art Books", "B:Zen"};
    }
    void rename()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, books);
        QFETCH(QString, from);
        QFETCH(QString, typed);
        setUp(stored, books);
        m_folders->renameFolder(from, typed);
        QTEST(m_folders->folders(), "folders");
        QTEST(WishlistFolders::storedOrder(*m_preferences), "order");
        QTEST(describeBooks(), "after");
    }

    void deleteFolder()
    {
        setUp({"Later", "Gifts", "Empty"}, {"A:Gifts", "B: gifts ", "C:Later"});
        // The name matches ignoring case and ignoring the spaces on B, so both books lose their
        // folder while C is left alone.
        m_folders->deleteFolder(QStringLiteral("GIFTS"));
        QCOMPARE(describeBooks(), QStringList({"A", "B", "C:Later"}));
        QCOMPARE(m_folders->books(std::nullopt).size(), size_t(2)); // still wished for, unfiled
        QCOMPARE(WishlistFolders::storedOrder(*m_preferences), QStringList({"Later", "Empty"}));
        // No book names this folder, so it lives in the stored order alone and has to disappear
        // from there.
        m_folders->deleteFolder(QStringLiteral("Empty"));
        QCOMPARE(m_folders->folders(), QStringList({"Later"}));
    }

    // The "before" column is the folder to land in front of, and an empty optional means no
    // target. Whenever the target is not found among the other folders, the moved one goes first.
    void move_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Text>("before");
        QTest::addColumn<QStringList>("folders");
        const QStringList stored{"Art", "Gifts", "Later"};
        QTest::newRow("before another folder")
            << stored << "Later" << Text("Art") << QStringList{"Later", "Art", "Gifts"};
        // A folder is not among the others once it is taken out, so Gifts dropped on itself goes
        // from the middle to the front instead of staying put.
        QTest::newRow("onto itself goes first")
            << stored << "Gifts" << Text("Gifts") << QStringList{"Gifts", "Art", "Later"};
        QTest::newRow("no target goes first") << stored << "Later" << Text() << QStringList{"Later", "Art", "Gifts"};
        QTest::newRow("unknown target goes first")
            << stored << "Later" << Text("Poetry") << QStringList{"Later", "Art", "Gifts"};
        // The name is put back as the caller wrote it, so the stored "Art" becomes "art" after the
        // move.
        QTest::newRow("names match ignoring case")
            << stored << "art" << Text("LATER") << QStringList{"Gifts", "art", "Later"};
        QTest::newRow("an unlisted folder does nothing") << stored << "Poetry" << Text("Art") << stored;
        QTest::newRow("the only folder") << QStringList{"Art"} << "Art" << Text("Art") << QStringList{"Art"};
    }
    void move()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, name);
        QFETCH(Text, before);
        QFETCH(QStringList, folders);
        setUp(stored, {});
        m_folders->moveFolder(name, before);
        QCOMPARE(m_folders->folders(), folders);
        // No books are added here, so the shown list and the stored order have to be equal.
        QCOMPARE(WishlistFolders::storedOrder(*m_preferences), folders);
    }

    // The target has two meanings: for books it is the folder to file them in, for a dragged
    // folder it is the one to land in front of. The "taken" column is what handleDrop() returns.
    void drop_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<Text>("target");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("after");
        const QStringList stored{"Art", "Later"};
        const QStringList books{"A", "B:Later", "!O"};
        QTest::newRow("two books into a folder") << stored << books << QStringList{"#A", "#B"} << Text("Art") << true
                                                 << stored << QStringList{"A:Art", "B:Art", "!O"};
        // No target takes the book out of its folder: B loses "Later" and stays on the wishlist.
        QTest::newRow("onto the unfiled grid")
            << stored << books << QStringList{"#B"} << Text() << true << stored << QStringList{"A", "B", "!O"};
        QTest::newRow("identifier in lower case") << stored << books << QStringList{"#a"} << Text("Later") << true
                                                  << stored << QStringList{"A:Later", "B:Later", "!O"};
        // One usable entry is enough for the drop to be taken; the others are passed over.
        QTest::newRow("junk is skipped") << stored << books << QStringList{"junk", "#A"} << Text("Later") << true
                                         << stored << QStringList{"A:Later", "B:Later", "!O"};
        // O exists in the library but is not on the wishlist, so its identifier finds nothing and
        // the drop is refused.
        QTest::newRow("an owned book's identifier")
            << stored << books << QStringList{"#O"} << Text("Art") << false << stored << books;
        QTest::newRow("an unknown identifier") << stored << books << QStringList{"6F9619FF-8B86-D011-B42D-00C04FC964FF"}
                                               << Text("Art") << false << stored << books;
        // Only the bare form of the identifier counts. The braces around an otherwise matching one
        // are enough to refuse it.
        QTest::newRow("an identifier in braces")
            << stored << books << QStringList{"{#A}"} << Text("Art") << false << stored << books;
        QTest::newRow("other text") << stored << books << QStringList{"Dune"} << Text("Art") << false << stored
                                    << books;
        QTest::newRow("nothing") << stored << books << QStringList() << Text("Art") << false << stored << books;
        QTest::newRow("a folder before another") << stored << books << QStringList{"folder:Later"} << Text("Art")
                                                 << true << QStringList{"Later", "Art"} << books;
        // The first folder entry decides and the rest is ignored. A is not filed, and had
        // "folder:Art" been applied as well, Art would have gone back to the front.
        QTest::newRow("a folder wins over books") << stored << books << QStringList{"#A", "folder:Later", "folder:Art"}
                                                  << Text("Art") << true << QStringList{"Later", "Art"} << books;
        // The prefix alone makes the drop count as taken, even though there is no such folder to
        // move and nothing changes.
        QTest::newRow("an unknown folder is still taken")
            << stored << books << QStringList{"folder:Poetry"} << Text("Art") << true << stored << books;
        QTest::newRow("the prefix is case-sensitive")
            << stored << books << QStringList{"Folder:Later"} << Text("Art") << false << stored << books;
        // Filing a book also writes down the order that was shown. The stored name is the trimmed
        // "art", while C's own text keeps its leading space.
        QTest::newRow("a folder only books name fixes the list")
            << QStringList() << QStringList{"A", "B:Zen", "C: art"} << QStringList{"#A"} << Text("Zen") << true
            << QStringList{"art", "Zen"} << QStringList{"A:Zen", "B:Zen", "C: art"};
    }
    void drop()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, books);
        QFETCH(QStringList, dropped);
        QFETCH(Text, target);
        setUp(stored, books);
        // The identifiers exist only once setUp() has added the books, so the payloads are built
        // here and not in the data rows.
        QTEST(m_drop->handleDrop(payloads(dropped), target), "taken");
        QTEST(m_folders->folders(), "folders");
        QTEST(describeBooks(), "after");
        QCOMPARE(WishlistFolders::storedOrder(*m_preferences), m_folders->folders());
    }

    void dropOnEmptyFolderHeader()
    {
        setUp({"Empty"}, {"A"});
        // mimeData() returns a plain pointer; the test takes ownership of it.
        auto mime = std::unique_ptr<QMimeData>(WishlistDrop::mimeData({WishlistDrop::bookPayload(*book("A"))}));
        QVERIFY(WishlistDrop::canDrop(mime.get()));
        QVERIFY(m_drop->dropOnHeader(QStringLiteral("Empty"), mime.get()));
        QCOMPARE(describeBooks(), QStringList({"A:Empty"}));
    }

    void payloadsTravelIntact()
    {
        setUp({}, {"A", "B"});
        // The folder name contains a line break on purpose: if the strings were joined by lines,
        // these three would come back as four.
        const QStringList sent{WishlistDrop::bookPayload(*book("A")), WishlistDrop::bookPayload(*book("B")),
                               WishlistDrop::folderPayload(QStringLiteral("Poetry\nand more"))};
        QCOMPARE(sent[0], uuidText(book("A")->id()));
        QCOMPARE(sent[2], QStringLiteral("folder:Poetry\nand more"));
        std::unique_ptr<QMimeData> mime(WishlistDrop::mimeData(sent));
        QCOMPARE(WishlistDrop::droppedStrings(*mime), sent);

        QMimeData plain; // from another program: one string, whatever its lines
        plain.setText(sent[0] + QLatin1Char('\n') + sent[1]);
        QCOMPARE(WishlistDrop::droppedStrings(plain), QStringList({plain.text()}));
        // Two identifiers in one plain text form a single string that matches no book, so the drop
        // is refused as a whole.
        QVERIFY(!m_drop->dropOnGrid(QStringLiteral("Art"), &plain));
        // A single identifier as plain text does work, and B is filed under "Art" although no such
        // folder existed before.
        plain.setText(sent[1]);
        QVERIFY(m_drop->dropOnGrid(QStringLiteral("Art"), &plain));
        QCOMPARE(describeBooks(), QStringList({"A", "B:Art"}));

        QMimeData image;
        image.setData(QStringLiteral("image/png"), QByteArray("png"));
        // Data without any text is turned down both by the check and by the drop itself, and a
        // null pointer is accepted as a question with the answer no.
        QVERIFY(!WishlistDrop::canDrop(&image));
        QVERIFY(!m_drop->dropOnGrid(std::nullopt, &image));
        QVERIFY(!WishlistDrop::canDrop(nullptr));
    }

    void headerHighlight()
    {
        setUp({"Gifts", "Later"}, {"A"});
        QSignalSpy spy(m_drop.get(), &WishlistDrop::dropHighlightChanged);
        m_drop->enterHeader(QStringLiteral("Gifts"));
        QCOMPARE(m_drop->dropHighlight(), Text("Gifts"));
        m_drop->enterHeader(QStringLiteral("Later")); // the next header's enter may come before the last one's leave
        // This late leave names a header that is no longer highlighted, so it must not clear
        // "Later".
        m_drop->leaveHeader(QStringLiteral("Gifts"));
        QCOMPARE(m_drop->dropHighlight(), Text("Later"));
        m_drop->leaveHeader(QStringLiteral("Later"));
        QCOMPARE(m_drop->dropHighlight(), Text());
        // Three changes: to Gifts, to Later, and to none. The late leave changed nothing and sent
        // no signal.
        QCOMPARE(spy.count(), 3);

        m_drop->enterHeader(QStringLiteral("Gifts"));
        QMimeData refused;
        refused.setText(QStringLiteral("Dune"));
        // A drop ends the highlight even when it is refused; otherwise the header would stay lit,
        // as this test sends no leave after the drop.
        QVERIFY(!m_drop->dropOnHeader(QStringLiteral("Gifts"), &refused));
        QCOMPARE(m_drop->dropHighlight(), Text());
    }

private:
    ModelContext &context() { return m_container->mainContext(); }

    // Acts like a restart of the folder code over the same books and preferences. The drop object
    // goes before the folders it was built on, and both go before the value changes, so the new
    // objects start from the stored value alone. An invalid value removes the key.
    void reopen(const QVariant &stored)
    {
        m_drop.reset();
        m_folders.reset();
        if (stored.isValid())
            m_preferences->setValue(Preferences::wishlistFolderOrderKey, stored);
        else
            m_preferences->remove(Preferences::wishlistFolderOrderKey);
        m_folders = std::make_unique<WishlistFolders>(*m_books, *m_preferences);
        m_drop = std::make_unique<WishlistDrop>(*m_folders);
    }

    // Turns the short notation into books. "B: art " gives title B and folder " art ", spaces
    // kept; "B:" gives an empty folder text, which is not the same as no folder; "!F:art" gives an
    // owned book.
    void setUp(const QStringList &stored, const QStringList &books)
    {
        for (const QString &entry : books) {
            const bool owned = entry.startsWith(QLatin1Char('!'));
            const QString rest = owned ? entry.mid(1) : entry;
            const qsizetype colon = rest.indexOf(QLatin1Char(':'));
            Book *added = WishlistRules::addBook(context(), colon < 0 ? rest : rest.left(colon));
            if (colon >= 0)
                added->setWishlistFolder(rest.mid(colon + 1));
            // addBook() puts a book on the wishlist, so an owned one has to be taken off again
            // afterwards.
            added->setOnWishlist(!owned);
        }
        QCoreApplication::sendPostedEvents(); // the query catches up
        // An empty list removes the key instead of storing an empty order.
        reopen(stored.isEmpty() ? QVariant() : QVariant(stored));
    }

    // Finds a book by its exact title; null if there is none, the first match if several share it.
    Book *book(const QString &title)
    {
        const auto found = context().fetch<Book>({[&](const Book &b) { return b.title() == title; }, {}, {}});
        return found.empty() ? nullptr : found.front();
    }

    // Writes the books back in the notation of setUp(), wishlist books in query order and then
    // owned ones, whose folder is left out. It fetches from the context, so the answer does not
    // depend on m_books having caught up.
    QStringList describeBooks()
    {
        QStringList described;
        for (const Book *b : context().fetch(WishlistRules::wishlistBooks()))
            described << (b->wishlistFolder() ? b->title() + QLatin1Char(':') + *b->wishlistFolder() : b->title());
        for (const Book *b : context().fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}}))
            described << QLatin1Char('!') + b->title();
        return described;
    }

    // Replaces "#" and the one character after it with an identifier, so it works for one-letter
    // titles of books that exist. The text around it stays: "{#A}" becomes the identifier in
    // braces, and entries without "#" pass unchanged.
    QStringList payloads(const QStringList &dropped)
    {
        QStringList strings;
        for (QString text : dropped) {
            const qsizetype hash = text.indexOf(QLatin1Char('#'));
            if (hash >= 0) {
                const QString title = text.mid(hash + 1, 1);
                const QString id = uuidText(book(title.toUpper())->id());
                // The book is looked up in upper case, so "#a" finds A too; the case of the letter
                // only decides the case of the identifier.
                text.replace(hash, 2, title == title.toLower() ? id.toLower() : id);
            }
            strings << text;
        }
        return strings;
    }

    static QStringList titles(const std::vector<Book *> &books)
    {
        QStringList titles;
        for (const Book *b : books)
            titles << b->title();
        return titles;
    }

    std::unique_ptr<Preferences> preferencesFromFileText(const QByteArray &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("written-%1.ini").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        // Single lines need the section header in front to be read as top-level keys. A complete
        // file that already begins with it is written as it is.
        file.write(text.startsWith("[General]") ? text : "[General]\n" + text + "\n");
        // Closing writes out the buffered text before the preferences open the same path.
        file.close();
        return Preferences::inFile(path);
    }

    // One directory serves all rows and is removed with the test object; m_files keeps the names
    // in it apart.
    QTemporaryDir m_dir;
    int m_files = 0;
    QString m_preferencesPath;
    // Members are destroyed from the bottom up, so this order lets the drop object and the folders
    // go before the query, the preferences and the container.
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<LiveQuery<Book>> m_books;
    std::unique_ptr<WishlistFolders> m_folders;
    std::unique_ptr<WishlistDrop> m_drop;
};

// Runs with a QCoreApplication and no window system, which is enough for mime data, signals and
// posted events.
QTEST_GUILESS_MAIN(TestWishlistFolders)
#include "tst_wishlistfolders.moc"
