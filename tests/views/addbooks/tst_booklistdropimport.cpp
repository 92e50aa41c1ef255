/*
 * Drops real files on BookListDropImport and compares the pending list, the status and error
 * sentences and the stored records with what is expected. A library export is stored at once,
 * while another readable list waits as a pending import until it is finalized or cancelled. Every
 * test starts with an empty in-memory library and a new import object, made in init(). The files
 * are written to a temporary folder that the tests share. Most tests are table-driven, with the
 * rows in the matching _data function.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "services/imports/libraryshareservice.h"
#include "support/viewfixture.h"
#include "support/zipfixturewriter.h"
#include "views/addbooks/booklistdropimport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
// The whole status sentence for three added books and none skipped. Other tests also use it as an
// earlier status that a later failure or a cancel must leave alone.
const QString ownThree =
    QStringLiteral("Imported 3 books into your library. Add your own covers in each book’s details.");

// Packs one w:p element per text into a ZIP whose only entry is word/document.xml. The texts go
// into the XML unescaped, so they must not contain markup characters such as & or <.
QByteArray wordDocument(const QStringList &paragraphs)
{
    QString body;
    for (const QString &text : paragraphs)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(text);
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body>%1</w:body></w:document>")
            .arg(body);
    return ZipFixtureWriter().add(QStringLiteral("word/document.xml"), xml.toUtf8()).bytes();
}

// One inline-text cell per given text, in column A.
QByteArray workbook(const QStringList &columnA)
{
    // Cell references count from 1 while the list counts from 0, so {"Title", "Emma"} becomes A1
    // and A2. The texts are not escaped here either.
    QString rows;
    for (qsizetype i = 0; i < columnA.size(); ++i)
        rows +=
            QStringLiteral("<row><c r=\"A%1\" t=\"inlineStr\"><is><t>%2</t></is></c></row>").arg(i + 1).arg(columnA[i]);
    const QString xml = QStringLiteral("<worksheet><sheetData>%1</sheetData></worksheet>").arg(rows);
    return ZipFixtureWriter().add(QStringLiteral("xl/worksheets/sheet1.xml"), xml.toUtf8()).bytes();
}
} // namespace

// What Add Books does with a book-list file, up to the status sentence under the drop zone.
class TestBookListDropImport : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The fixture comes first because the import is built on its context.
        m_fixture = std::make_unique<ViewFixture>();
        m_import = std::make_unique<BookListDropImport>(m_fixture->context());
    }
    void cleanup()
    {
        // Reverse order of init(): the import goes while the context it was given still exists.
        m_import.reset();
        m_fixture.reset();
    }

    void libraryFileGoesStraightIntoOwnLibrary_data()
    {
        QTest::addColumn<bool>("exportedHere");
        QTest::addColumn<QString>("emmaAuthor");
        QTest::addColumn<QString>("status");
        // The duplicate-title rule keeps the owned books as they were, and the status counts only what was added.
        QTest::newRow("a friend's file") << false << QStringLiteral("Jane Austen") << ownThree;
        // The same three books are already owned when their own export is dropped, so none is
        // added and all 3 are skipped. Emma's author stays "Austen, Jane"; in the row above the
        // imported copy reads "Jane Austen", which tells a kept record from an imported one.
        QTest::newRow("exported from this library")
            << true << QStringLiteral("Austen, Jane")
            << QStringLiteral("Imported 0 books into your library. 3 were already in your library and were skipped. "
                              "Add your own covers in each book’s details.");
    }
    void libraryFileGoesStraightIntoOwnLibrary()
    {
        QFETCH(bool, exportedHere);
        QFETCH(QString, emmaAuthor);
        QFETCH(QString, status);
        // Owns the books that must not be in the library. The pointers in books refer to them, so
        // they have to live until the export text has been made.
        std::vector<std::unique_ptr<Book>> elsewhere;
        std::vector<Book *> books;
        const std::pair<const char *, const char *> shelf[] = {
            {"Emma", "Austen, Jane"}, {"Dune", "Frank Herbert"}, {"Ulysses", ""}};
        for (const auto &[title, author] : shelf) {
            auto book = std::make_unique<Book>(QString::fromUtf8(title));
            // Ulysses has an empty author here and gets none set, so the export also has to cope
            // with a book without an author.
            if (*author)
                book->setAuthor(QString::fromUtf8(author));
            if (exportedHere) {
                books.push_back(m_fixture->context().insert(std::move(book)));
            } else {
                books.push_back(book.get());
                elsewhere.push_back(std::move(book));
            }
        }
        // The upper-case extension checks that the file type is recognised whatever its case.
        const QString path = write(QStringLiteral("Library.TXT"),
                                   LibraryShareService::exportText(books, m_fixture->preferences()).toUtf8());
        // This failed drop leaves an error behind on purpose, so that the check for no error
        // further down proves that a successful import clears it.
        m_import->handleDroppedDocument(write(QStringLiteral("scan.pdf"), "%PDF"));
        QVERIFY(m_import->dropImportError());

        // Created after the failed drop, so it counts only what the library file causes. No signal
        // means that no sheet is asked for.
        QSignalSpy sheet(m_import.get(), &BookListDropImport::pendingImportChanged);
        m_import->handleDroppedDocument(path);
        QCOMPARE(sheet.count(), 0);
        QVERIFY(!m_import->pendingDroppedImport());
        QCOMPARE(m_import->dropImportError(), std::optional<QString>());
        QCOMPARE(m_import->dropImportStatus(), std::optional<QString>(status));
        // Three in both rows: 0 owned plus 3 added, or 3 owned plus 0 added.
        QCOMPARE(m_fixture->context().count<Book>(), 3);
        QCOMPARE(m_fixture->context().count<FriendLibrary>(), 0);
        const auto emma = m_fixture->context().fetch<Book>(
            {[](const Book &book) { return book.title() == QLatin1String("Emma"); }, {}, {}});
        // Exactly one Emma shows that the owned copy was neither doubled nor replaced by a second
        // record.
        QCOMPARE(emma.size(), size_t(1));
        QCOMPARE(emma.front()->author(), std::optional<QString>(emmaAuthor));
    }

    void listWaitsInTheSheet_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("addButton");
        // The first line is an ordinary title here, so the file is read as a plain list. The bytes
        // e2 80 94 are a dash in UTF-8, and only the part before it is expected as the title.
        QTest::newRow("txt that is no library file")
            << QStringLiteral("notes.txt") << QByteArray("Quillory Librar\nEmma \xe2\x80\x94 Jane Austen\n")
            << QStringList{"Quillory Librar", "Emma"} << QStringLiteral("Found 2 books in “notes.txt”.")
            << QStringLiteral("Add 2 Books");
        // A single entry needs the singular in both the header and the button.
        QTest::newRow("one entry") << QStringLiteral("one.txt") << QByteArray("Dune\n") << QStringList{"Dune"}
                                   << QStringLiteral("Found 1 book in “one.txt”.") << QStringLiteral("Add 1 Book");
        QTest::newRow("word") << QStringLiteral("Shelf.DOCX") << wordDocument({"Emma", "Dune", "Ulysses"})
                              << QStringList{"Emma", "Dune", "Ulysses"}
                              << QStringLiteral("Found 3 books in “Shelf.DOCX”.") << QStringLiteral("Add 3 Books");
        // The first cell is a column heading and must not be counted: three cells give two books.
        QTest::newRow("excel") << QStringLiteral("list.xlsx") << workbook({"Title", "Emma", "Dune"})
                               << QStringList{"Emma", "Dune"} << QStringLiteral("Found 2 books in “list.xlsx”.")
                               << QStringLiteral("Add 2 Books");
    }
    void listWaitsInTheSheet()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, titles);
        QFETCH(QString, header);
        QFETCH(QString, addButton);
        QSignalSpy sheet(m_import.get(), &BookListDropImport::pendingImportChanged);
        m_import->handleDroppedDocument(write(fileName, bytes));

        // One drop announces the pending list exactly once.
        QCOMPARE(sheet.count(), 1);
        const auto &pending = m_import->pendingDroppedImport();
        QVERIFY(pending);
        QVERIFY(!pending->id.isNull());
        QCOMPARE(pending->fileName, fileName);
        QStringList read;
        for (const ParsedBookEntry &entry : pending->entries)
            read << entry.title;
        QCOMPARE(read, titles);
        QCOMPARE(BookListDropImport::headerText(*pending), header);
        QCOMPARE(BookListDropImport::addButtonText(*pending), addButton);
        // The defaults for a new list: the own library as destination and, with no friend library
        // stored, no friend chosen.
        QCOMPARE(m_import->dropImportDestination(), ImportDestination::Mine);
        QCOMPARE(m_import->dropImportFriendID(), std::optional<QUuid>());
        // Reading the file stores nothing and reports nothing; both wait for
        // finalizeDroppedImport().
        QCOMPARE(m_fixture->context().count<Book>(), 0);
        QVERIFY(!m_import->dropImportStatus());
    }

    // A document that repeats one owned title on every paragraph adds nothing, and says so.
    void documentOfOwnedTitlesAddsNothing()
    {
        // The one owned copy makes each of the 50000 paragraphs a duplicate, so the skipped number
        // counts entries and not different titles.
        m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        m_import->handleDroppedDocument(
            write(QStringLiteral("repeats.docx"), wordDocument(QStringList(50000, "Emma"))));
        QVERIFY(m_import->pendingDroppedImport());
        m_import->finalizeDroppedImport();
        // A long list may be stored over several turns of the event loop, so this keeps the loop
        // running until storing has ended. Checking the status directly could come too early.
        QTRY_VERIFY(!m_import->isStoring());
        QCOMPARE(m_import->dropImportStatus(),
                 std::optional<QString>(
                     QStringLiteral("Imported 0 books into your library. 50000 were already in your library and were "
                                    "skipped. Add your own covers in each book’s details.")));
        QCOMPARE(m_fixture->context().count<Book>(), 1);
    }

    // A failing file after a successful one: the error line joins the status, which still times out.
    void failureKeepsEarlierStatus_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // A readable workbook that holds nothing but the heading, so no titles are left.
        QTest::newRow("workbook without titles") << QStringLiteral("empty.xlsx") << workbook({"Title"})
                                                 << QStringLiteral("No book titles were found in that file.");
        QTest::newRow("unsupported") << QStringLiteral("photo.pdf") << QByteArray("%PDF")
                                     << QStringLiteral(
                                            "That file type isn't supported. Try a Word document (.docx), an "
                                            "Excel spreadsheet (.xlsx), or a plain text list.");
        // The extension is supported but the content is no ZIP, so the failure comes from opening
        // the package and not from the file type.
        QTest::newRow("not a package") << QStringLiteral("broken.docx") << QByteArray("not a zip")
                                       << QStringLiteral("Couldn't read that file — it may be corrupted, "
                                                         "password-protected, or not actually a Word/Excel document.");
        // The byte e9 opens a three-byte sequence in UTF-8, and the line break after it cannot
        // continue one, so decoding has to fail.
        QTest::newRow("text not UTF-8") << QStringLiteral("latin.txt") << QByteArray("Caf\xe9\n")
                                        << QStringLiteral("That text file couldn't be read as UTF-8 text.");
    }
    void failureKeepsEarlierStatus()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        // Set before the status is shown, because the wait that starts with the sentence uses the
        // duration in force at that moment.
        m_import->setStatusDurationForTesting(std::chrono::milliseconds(50));
        m_import->showDropStatus(ownThree);
        QSignalSpy sheet(m_import.get(), &BookListDropImport::pendingImportChanged);
        m_import->handleDroppedDocument(write(fileName, bytes));

        // Right after the drop the new error and the earlier status stand side by side, and no
        // sheet is asked for.
        QCOMPARE(m_import->dropImportError(), std::optional<QString>(error));
        QCOMPARE(m_import->dropImportStatus(), std::optional<QString>(ownThree));
        QCOMPARE(sheet.count(), 0);
        QVERIFY(!m_import->pendingDroppedImport());
        // Only the status has a time limit. Once it has gone, the error must still be there.
        QTRY_VERIFY(!m_import->dropImportStatus());
        QCOMPARE(m_import->dropImportError(), std::optional<QString>(error));
    }

    // Each wait clears the status only if it still shows the sentence that started it.
    void statusTimesOutUnlessReplaced_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<std::optional<QString>>("afterFirstWait");
        // The first wait compares sentences, not calls: it finds "A" still showing and clears it,
        // although the second call was the later one.
        QTest::newRow("same sentence twice") << QStringLiteral("A") << std::optional<QString>();
        // The first wait finds "B" instead of "A" and leaves it.
        QTest::newRow("different sentence") << QStringLiteral("B") << std::optional<QString>(QStringLiteral("B"));
    }
    void statusTimesOutUnlessReplaced()
    {
        QFETCH(QString, second);
        QFETCH(std::optional<QString>, afterFirstWait);
        m_import->setStatusDurationForTesting(std::chrono::milliseconds(20));
        m_import->showDropStatus(QStringLiteral("A"));
        // The second sentence's own wait lies beyond the end of the test.
        m_import->setStatusDurationForTesting(std::chrono::hours(1));
        m_import->showDropStatus(second);
        QCOMPARE(m_import->dropImportStatus(), std::optional<QString>(second));
        // Well beyond the first wait of 20 ms, so that one has run out even on a slow machine,
        // while the second is still pending.
        QTest::qWait(150);
        QCOMPARE(m_import->dropImportStatus(), afterFirstWait);
    }

    void eachListResetsTheChoices()
    {
        // Stored out of order and in mixed case. Plain character order would put "Mira" before
        // "anna", so expecting anna first checks that the sorting ignores case.
        for (const char *name : {"zed", "Mira", "anna"})
            m_fixture->context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QString::fromUtf8(name)));
        const QString path = write(QStringLiteral("list.txt"), "Emma\nDune\n");
        m_import->handleDroppedDocument(path);
        const QUuid firstList = m_import->pendingDroppedImport()->id;
        QCOMPARE(m_import->friendLibraries().front()->name(), QStringLiteral("anna"));
        // With friend libraries present, the first one in that order is preselected, even though
        // the destination is still the own library.
        QCOMPARE(m_import->dropImportFriendID(), std::optional<QUuid>(m_import->friendLibraries().front()->id()));

        // Moves every choice away from its default, so that each check after the second drop can
        // fail if that choice is not reset.
        m_import->setDropImportDestination(ImportDestination::Friend);
        m_import->setDropImportFriendID(std::nullopt);
        m_import->setDropImportFriendName(QStringLiteral("Bea"));
        m_import->setDropImportFriendEmail(QStringLiteral("bea@example.org"));
        m_import->handleDroppedDocument(path);
        // The same file dropped again counts as a new list with an id of its own.
        QVERIFY(m_import->pendingDroppedImport()->id != firstList);
        QCOMPARE(m_import->dropImportDestination(), ImportDestination::Mine);
        QCOMPARE(m_import->dropImportFriendID(), std::optional<QUuid>(m_import->friendLibraries().front()->id()));
        QCOMPARE(m_import->dropImportFriendName(), QString());
        QCOMPARE(m_import->dropImportFriendEmail(), QString());
    }

    void cancelStoresNothing()
    {
        m_import->showDropStatus(ownThree);
        m_import->handleDroppedDocument(write(QStringLiteral("list.txt"), "Emma\n"));
        // Created after the drop, so the one signal counted is the one from cancel().
        QSignalSpy sheet(m_import.get(), &BookListDropImport::pendingImportChanged);
        m_import->cancel();
        QCOMPARE(sheet.count(), 1);
        QVERIFY(!m_import->pendingDroppedImport());
        // Cancelling is no result of its own: the earlier sentence stays and no error appears.
        QCOMPARE(m_import->dropImportStatus(), std::optional<QString>(ownThree));
        QCOMPARE(m_import->dropImportError(), std::optional<QString>());
        QCOMPARE(m_fixture->context().count<Book>(), 0);
        // With nothing pending any more, finalizing must do nothing; the list must not come back
        // from before the cancel.
        m_import->finalizeDroppedImport();
        QCOMPARE(m_fixture->context().count<Book>(), 0);
    }

    void addButtonRule_data()
    {
        QTest::addColumn<ImportDestination>("destination");
        QTest::addColumn<bool>("chosenFriend");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("enabled");
        // The own library needs neither a friend nor a name.
        QTest::newRow("mine") << ImportDestination::Mine << false << QString() << true;
        QTest::newRow("chosen friend") << ImportDestination::Friend << true << QString() << true;
        // Spaces, line breaks and tabs alone do not count as a name.
        QTest::newRow("new friend, blank") << ImportDestination::Friend << false << QStringLiteral(" \n\t") << false;
        QTest::newRow("new friend, named") << ImportDestination::Friend << false << QStringLiteral(" Bea ") << true;
    }
    void addButtonRule()
    {
        QFETCH(ImportDestination, destination);
        QFETCH(bool, chosenFriend);
        QFETCH(QString, name);
        QFETCH(bool, enabled);
        // Before any drop there is no list, so there is nothing to add.
        QVERIFY(!m_import->canFinalize());
        m_import->handleDroppedDocument(write(QStringLiteral("list.txt"), "Emma\n"));
        m_import->setDropImportDestination(destination);
        // This id belongs to no stored library. The button depends only on whether a friend is
        // chosen, and a chosen library that no longer exists is dealt with when finalizing.
        m_import->setDropImportFriendID(chosenFriend ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt);
        m_import->setDropImportFriendName(name);
        QCOMPARE(m_import->canFinalize(), enabled);
    }

    // Where the entries go, and the one sentence that says so.
    void finalize_data()
    {
        // The columns are the dropped list, the choices made in the sheet, the state of the
        // library around it, and then the expected outcome.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<ImportDestination>("destination");
        QTest::addColumn<QString>("chosen");    // a friend library's name; empty for a new friend
        QTest::addColumn<bool>("chosenIsGone"); // deleted while the sheet was open
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedEmail");
        QTest::addColumn<bool>("alreadyListed"); // the new friend is on the people list already
        QTest::addColumn<QString>("landedIn");   // friend library name; empty for the own library
        QTest::addColumn<QString>("status");     // empty: nothing is stored
        QTest::addColumn<bool>("inSlices");      // stored one unit per turn of the event loop

        const QByteArray two("Emma\nDune\n");
        // Ends the main sentence of the friend imports; imports into the own library ask for the
        // user's own covers instead.
        const QString covers = QStringLiteral(" Covers will fill in shortly.");
        QTest::newRow("mine, one entry")
            << QByteArray("Emma\n") << ImportDestination::Mine << QString() << false << QString() << QString() << false
            << QString()
            << QStringLiteral("Imported 1 books into your library. Add your own covers in each book’s details.")
            << false;
        // Titles are compared without regard to case: "emma" matches the "Emma" added two lines
        // earlier, so 2 are added and 1 is skipped.
        QTest::newRow("mine, a line repeated")
            << QByteArray("Emma\nDune\nemma\n") << ImportDestination::Mine << QString() << false << QString()
            << QString() << false << QString()
            << QStringLiteral("Imported 2 books into your library. 1 were already in your library and were skipped. "
                              "Add your own covers in each book’s details.")
            << false;
        // In a friend's library the repeated line is dropped as well, but the sentence does not
        // mention it.
        QTest::newRow("chosen friend, a line repeated")
            << QByteArray("Emma\nDune\nemma\n") << ImportDestination::Friend << QStringLiteral("Mira") << false
            << QString() << QString() << false << QStringLiteral("Mira")
            << QStringLiteral("Added 2 books to Mira's library.") + covers << false;
        QTest::newRow("new friend, a line repeated")
            << QByteArray("Emma\nDune\nemma\n") << ImportDestination::Friend << QString() << false
            << QStringLiteral("Bea") << QString() << true << QStringLiteral("Bea")
            << QStringLiteral("Imported Bea's library — 2 books from “picks.txt”.") + covers << false;
        // A typed name has no effect while an existing library is chosen.
        QTest::newRow("chosen friend") << two << ImportDestination::Friend << QStringLiteral("Mira") << false
                                       << QStringLiteral("ignored") << QString() << false << QStringLiteral("Mira")
                                       << QStringLiteral("Added 2 books to Mira's library.") + covers << false;
        // The spaces and the line break around the name are removed, while the %1 inside it must
        // reach both the library name and the sentence unchanged. Filling the sentence in with one
        // arg() after another could replace it by mistake.
        QTest::newRow("new friend, trimmed")
            << two << ImportDestination::Friend << QString() << false << QStringLiteral("  Bea %1 \n") << QString()
            << false << QStringLiteral("Bea %1")
            << QStringLiteral("Imported Bea %1's library — 2 books from “picks.txt”.") + covers +
                   QStringLiteral(" Added Bea %1 to People.")
            << false;
        // Bea is on the people list beforehand, so the closing sentence about adding her is left
        // out.
        QTest::newRow("new friend already in People")
            << two << ImportDestination::Friend << QString() << false << QStringLiteral("Bea") << QString() << true
            << QStringLiteral("Bea") << QStringLiteral("Imported Bea's library — 2 books from “picks.txt”.") + covers
            << false;
        // The chosen library is deleted before finalizing, so the import falls back to the typed
        // name and makes a new library. The spaces around the email are to be trimmed too.
        QTest::newRow("chosen friend gone")
            << two << ImportDestination::Friend << QStringLiteral("Mira") << true << QStringLiteral("Bea")
            << QStringLiteral(" bea@example.org ") << false << QStringLiteral("Bea")
            << QStringLiteral("Imported Bea's library — 2 books from “picks.txt”.") + covers +
                   QStringLiteral(" Added Bea to People.")
            << false;
        // A blank name leaves nowhere to put the books, so the list stays pending and no status
        // appears.
        QTest::newRow("new friend without name")
            << two << ImportDestination::Friend << QString() << false << QStringLiteral("  ") << QString() << false
            << QString() << QString() << false;

        // A long list is stored over later turns; the outcome is the same.
        QTest::newRow("mine, in slices")
            << QByteArray("Emma\nDune\nemma\n") << ImportDestination::Mine << QString() << false << QString()
            << QString() << false << QString()
            << QStringLiteral("Imported 2 books into your library. 1 were already in your library and were skipped. "
                              "Add your own covers in each book’s details.")
            << true;
        QTest::newRow("chosen friend, in slices")
            << QByteArray("Emma\nDune\nemma\n") << ImportDestination::Friend << QStringLiteral("Mira") << false
            << QString() << QString() << false << QStringLiteral("Mira")
            << QStringLiteral("Added 2 books to Mira's library.") + covers << true;
        QTest::newRow("new friend, in slices") << two << ImportDestination::Friend << QString() << false
                                               << QStringLiteral("Bea") << QString() << false << QStringLiteral("Bea")
                                               << QStringLiteral("Imported Bea's library — 2 books from “picks.txt”.") +
                                                      covers + QStringLiteral(" Added Bea to People.")
                                               << true;
    }
    void finalize()
    {
        QFETCH(QByteArray, list);
        QFETCH(ImportDestination, destination);
        QFETCH(QString, chosen);
        QFETCH(bool, chosenIsGone);
        QFETCH(QString, typedName);
        QFETCH(QString, typedEmail);
        QFETCH(bool, alreadyListed);
        QFETCH(QString, landedIn);
        QFETCH(QString, status);
        QFETCH(bool, inSlices);
        ModelContext &context = m_fixture->context();
        // A fixed date far in the past, so that a library touched by the import can be told by its
        // newer export date.
        const QDateTime longAgo(QDate(2020, 1, 1), QTime(12, 0));
        // Mira's library exists in every row, so the rows for the own library and for a new friend
        // also run with another library present.
        FriendLibrary *mira = context.insert(std::make_unique<FriendLibrary>(
            QUuid::createUuid(), QStringLiteral("Mira"), std::nullopt, longAgo, longAgo));
        if (alreadyListed)
            context.insert(std::make_unique<Borrower>(QStringLiteral("Bea")));
        // Counted after Bea may have been added, so the later comparison sees only what the import
        // itself changes.
        const qsizetype peopleBefore = context.count<Borrower>();

        // The drop has to come before the choices, because each new list resets them.
        m_import->handleDroppedDocument(write(QStringLiteral("picks.txt"), list));
        m_import->setDropImportDestination(destination);
        m_import->setDropImportFriendID(chosen.isEmpty() ? std::nullopt : std::optional<QUuid>(mira->id()));
        m_import->setDropImportFriendName(typedName);
        m_import->setDropImportFriendEmail(typedEmail);
        // Removed only after its id was chosen, as when a library is deleted while the sheet is
        // open. The pointer is not used after this.
        if (chosenIsGone)
            context.remove(*mira);
        if (inSlices)
            m_import->setUnitsPerSliceForTesting(1);
        m_import->finalizeDroppedImport();
        if (inSlices) {
            // The library and Mira's hold no books, so the units are the entries; the first slice stored one.
            QVERIFY(m_import->isStoring());
            QCOMPARE(m_import->storingProgress()->done, size_t(1));
            // Every list here ends with a line break, so counting the breaks counts the entries:
            // "Emma\nDune\nemma\n" gives 3. Repeated titles count as units too.
            QCOMPARE(m_import->storingProgress()->total, size_t(QString::fromUtf8(list).count(u'\n')));
            QVERIFY(!m_import->canFinalize());
            // Neither a second press, Cancel nor another drop touches the list being stored.
            m_import->finalizeDroppedImport();
            m_import->cancel();
            m_import->handleDroppedDocument(write(QStringLiteral("other.txt"), "Other\n"));
            // The list stays pending and the status stays empty until the last slice is stored.
            QVERIFY(m_import->pendingDroppedImport());
            QVERIFY(!m_import->dropImportStatus());
            QTRY_VERIFY(!m_import->isStoring());
        }

        // The row without a usable name: the sheet keeps its list so the user can still correct
        // the choice, and neither kind of book was stored.
        if (status.isEmpty()) {
            QVERIFY(m_import->pendingDroppedImport());
            QVERIFY(!m_import->dropImportStatus());
            QCOMPARE(context.count<FriendBook>() + context.count<Book>(), 0);
            return;
        }
        QVERIFY(!m_import->pendingDroppedImport());
        QCOMPARE(m_import->dropImportStatus(), std::optional<QString>(status));
        // Each title once: the lists here repeat titles only in another case.
        const QStringList lines = QString::fromUtf8(list).toLower().split(u'\n', Qt::SkipEmptyParts);
        // The set merges lines that are equal in lower case: Emma, Dune and emma become two
        // expected books.
        const qsizetype entries = QSet<QString>(lines.cbegin(), lines.cend()).size();
        if (landedIn.isEmpty()) {
            QCOMPARE(context.count<Book>(), entries);
            QCOMPARE(context.count<FriendBook>(), 0);
            return;
        }
        // Books for a friend must not end up in the own library as well.
        QCOMPARE(context.count<Book>(), 0);
        const auto libraries = context.fetch<FriendLibrary>(
            {[&](const FriendLibrary &library) { return library.name() == landedIn; }, {}, {}});
        // Exactly one match shows that adding to Mira's library did not make a second library of
        // the same name.
        QCOMPARE(libraries.size(), size_t(1));
        QCOMPARE(qsizetype(libraries.front()->books().size()), entries);
        // For Mira this proves that her old date was moved forward; a new library has to carry a
        // recent date from the start.
        QVERIFY(libraries.front()->exportDate() > longAgo);
        // Only a new friend's library takes the typed email and may add a person, so these checks
        // leave out Mira's.
        if (landedIn != QLatin1String("Mira")) {
            QCOMPARE(libraries.front()->email(),
                     typedEmail.isEmpty() ? std::optional<QString>() : std::optional<QString>("bea@example.org"));
            // The new friend adds one person, or none when the name was already on the list.
            QCOMPARE(context.count<Borrower>(), peopleBefore + (alreadyListed ? 0 : 1));
        }
    }

private:
    // Writes a file into the shared folder and returns its path. An existing file of that name is
    // overwritten, so tests can reuse names such as list.txt. A failed write ends the whole run,
    // since the checks that follow would mean nothing. The file is closed on return, which flushes
    // the bytes before the import reads them.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }

    // Belongs to the test object and not to a single test, so the files stay until all tests have
    // run.
    QTemporaryDir m_folder;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<BookListDropImport> m_import;
};

QTEST_MAIN(TestBookListDropImport)
#include "tst_booklistdropimport.moc"
