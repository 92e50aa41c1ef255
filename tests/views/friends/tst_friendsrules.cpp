/*
 * Exercises the Friends screen's rules against a ViewFixture, which supplies the model context,
 * preferences and cloud session. One group of tests stores people and libraries and checks how
 * they pair up: activeBorrowers narrows the people, visibleLibraries keeps libraries belonging to
 * one of them, and friendsWithoutLibraries gives the people left over. Another follows a file from
 * readChosenFile, which yields a library, a book list or an error text, to the import that stores
 * it and returns a notice. Stored counts are checked next to the returned texts, so a refusal must
 * also leave the context without a new library.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "services/imports/libraryshareservice.h"
#include "support/viewfixture.h"
#include "views/friends/friendlibraryrules.h"
#include "views/friends/friendsrules.h"
#include "views/people/borrowerlistrules.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

// A null QVariant becomes "no value". Table columns hold QVariant so that a row can leave out an
// e-mail or contact altogether.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional(value.toString());
}

} // namespace

// Which libraries and people the Friends screen lists, its texts, and what its file actions do.
class TestFriendsRules : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row, giving each an empty context; pointers from an
    // earlier row are no longer usable. The _data slots run before it, so they can't use the
    // fixture.
    void init() { m_fixture = std::make_unique<ViewFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void aLibraryBelongsToAPerson_data()
    {
        QTest::addColumn<QString>("libraryName");
        QTest::addColumn<QVariant>("libraryEmail");
        QTest::addColumn<QString>("personName");
        QTest::addColumn<QVariant>("contact");
        QTest::addColumn<bool>("belongs");
        const QVariant none;
        QTest::newRow("name in another case") << "bo" << none << "Bo" << none << true;
        // Names are compared without case but not trimmed, so one trailing space keeps "Bo " and
        // "Bo" apart.
        QTest::newRow("name with a trailing space") << "Bo " << none << "Bo" << none << false;
        QTest::newRow("e-mail in another case, other names")
            << "Robert's books" << QVariant("BO@x.org") << "Bo" << QVariant("bo@x.org") << true;
        QTest::newRow("e-mail with a trailing space")
            << "Robert" << QVariant("bo@x.org") << "Bo" << QVariant("bo@x.org ") << false;
        // The contact has to equal the e-mail as a whole; containing it isn't enough. With
        // different names nothing else can match, while in the next row the equal names decide.
        QTest::newRow("contact with a phone number")
            << "Robert" << QVariant("bo@x.org") << "Bo" << QVariant("bo@x.org 555-1234") << false;
        QTest::newRow("contact with a phone number, same name")
            << "Bo" << QVariant("bo@x.org") << "Bo" << QVariant("bo@x.org 555-1234") << true;
        QTest::newRow("a phone number only") << "Robert" << none << "Bo" << QVariant("555-1234") << false;
        // An e-mail missing on one side doesn't stop the names from matching.
        QTest::newRow("library without e-mail, person with one")
            << "Bo" << none << "Bo" << QVariant("bo@x.org") << true;
        // Two missing e-mails don't count as equal; otherwise every library without one would
        // belong to every person without a contact.
        QTest::newRow("names differ, no e-mails") << "Cy" << none << "Bo" << none << false;
    }
    void aLibraryBelongsToAPerson()
    {
        QFETCH(QString, libraryName);
        QFETCH(QVariant, libraryEmail);
        QFETCH(QString, personName);
        QFETCH(QVariant, contact);
        QFETCH(bool, belongs);
        // Both objects are made outside any context, as belongsTo works from the library's own
        // fields and the two values passed in.
        const FriendLibrary library(QUuid::createUuid(), libraryName, optionalText(libraryEmail));
        const Borrower person(personName, optionalText(contact));
        QCOMPARE(library.belongsTo(person.name(), person.contactInfo()), belongs);
    }

    // The first person that matches either way wins: an earlier name match beats a later e-mail match.
    void twoPeopleMatchingOneLibraryListItOnceUnderTheFirst()
    {
        ModelContext &context = m_fixture->context();
        Borrower *byName = person(QStringLiteral("bo"), {});
        Borrower *byEmail = person(QStringLiteral("Robert"), QStringLiteral("bo@x.org"));
        Borrower *other = person(QStringLiteral("Cy"), {});
        // The local variable hides the helper of the same name, so the call needs this->. The
        // library fits "bo" by name and Robert by e-mail, both differing in case.
        FriendLibrary *library = this->library(QStringLiteral("Bo"), QStringLiteral("BO@X.ORG"));
        const std::vector<Borrower *> visible{byName, byEmail, other};
        const std::vector<FriendLibrary *> all = context.fetch<FriendLibrary>();
        QCOMPARE(FriendLibraryRules::matchingPerson(*library, visible), byName);
        QCOMPARE(FriendLibraryRules::ownerName(*library, byName), QStringLiteral("bo"));
        const std::vector<FriendLibrary *> shown = FriendsRules::visibleLibraries(all, visible);
        QCOMPARE(shown.size(), 1u);
        // Robert is missing here as well: the shown library belongs to him too, by e-mail, so he
        // isn't listed as a friend without one. Only Cy matches nothing.
        QCOMPARE(FriendsRules::friendsWithoutLibraries(visible, shown), std::vector<Borrower *>{other});
    }

    // A removed person lists nothing and owns nothing; their library stays stored but hidden.
    void removedPeopleAndTheirLibrariesAreHidden()
    {
        Borrower *bo = person(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        Borrower *cy = person(QStringLiteral("Cy"), {});
        library(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        bo->setIsRemoved(true);
        // The removed flag takes effect here. visibleLibraries merely looks for a match among the
        // people it is given, so passing every stored person would bring Bo's library back.
        const std::vector<Borrower *> visible =
            BorrowerListRules::activeBorrowers(m_fixture->context().fetch<Borrower>());
        QCOMPARE(visible, std::vector<Borrower *>{cy});
        QVERIFY(FriendsRules::visibleLibraries(m_fixture->context().fetch<FriendLibrary>(), visible).empty());
        // No libraries are passed, yet Cy alone keeps the empty state away; it needs both lists to
        // be empty.
        QVERIFY(!FriendsRules::showsEmptyState({}, visible));
        QVERIFY(FriendsRules::showsEmptyState({}, {}));
        QCOMPARE(m_fixture->context().count<FriendLibrary>(), 1);
    }

    void sheetsAreGivenLowerCasedUntrimmedSets()
    {
        const std::vector<Borrower *> visible{person(QStringLiteral("Bo "), QStringLiteral(" Bo@X.org")),
                                              person(QStringLiteral("ANN"), {})};
        QCOMPARE(BorrowerListRules::existingEmails(visible), QSet<QString>{QStringLiteral(" bo@x.org")});
        QCOMPARE(BorrowerListRules::existingNames(visible),
                 (QSet<QString>{QStringLiteral("bo "), QStringLiteral("ann")}));
    }

    void bookCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Only a count of exactly one takes the singular; zero is plural.
        QTest::newRow("none") << 0 << "0 books";
        QTest::newRow("one") << 1 << "1 book";
        QTest::newRow("two") << 2 << "2 books";
    }
    void bookCounts()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(FriendsRules::bookCountText(count), text);
    }

    // Every library gets a person of its trimmed name unless one of that name exists, removed or not.
    void libraryOwnersBecomePeople()
    {
        ModelContext &context = m_fixture->context();
        Borrower *removed = person(QStringLiteral("Dee"), {});
        // The person has to be marked removed before the owners are added, to show that a removed
        // Dee still prevents a second one and isn't brought back by the call.
        removed->setIsRemoved(true);
        library(QStringLiteral("Dee"), {});
        library(QStringLiteral(" Eve "), {});
        library(QStringLiteral("Fay"), QStringLiteral("fay@x.org"));
        // This name trims to nothing, so no person is made for it.
        library(QStringLiteral("   "), {});
        FriendsRules::addLibraryOwnersToPeople(context.fetch<FriendLibrary>(), context);
        QStringList names;
        // Joins name and contact so that one list checks both, with "-" for no contact. It shows
        // that Fay's e-mail was carried over to the new person.
        for (const Borrower *person : context.fetch<Borrower>())
            names << person->name() + QLatin1Char('|') + person->contactInfo().value_or(QStringLiteral("-"));
        QCOMPARE(names, (QStringList{"Dee|-", "Eve|-", "Fay|fay@x.org"}));
        // "Fay" matches by e-mail; " Eve " has no e-mail and its untrimmed name matches nobody.
        const std::vector<Borrower *> visible = BorrowerListRules::activeBorrowers(context.fetch<Borrower>());
        // Dee's library stays hidden too, because the only person of that name is still removed.
        QCOMPARE(FriendsRules::visibleLibraries(context.fetch<FriendLibrary>(), visible).size(), 1u);
    }

    void removingALibraryKeepsThePersonWaiting()
    {
        ModelContext &context = m_fixture->context();
        Borrower *bo = person(QStringLiteral("Bo"), {});
        FriendLibrary *shelf = library(QStringLiteral("Bo"), {});
        auto *book = context.insert(std::make_unique<FriendBook>(QStringLiteral("Dune")));
        // The link to the library is what makes the book go with it: after removeLibrary both
        // counts below are zero.
        book->setLibrary(shelf);
        FriendsRules::removeLibrary(*shelf, context);
        QCOMPARE(context.count<FriendLibrary>(), 0);
        QCOMPARE(context.count<FriendBook>(), 0);
        // Bo was not removed along with the library, so with no library shown he is listed as a
        // friend without one.
        QCOMPARE(FriendsRules::friendsWithoutLibraries({bo}, {}), std::vector<Borrower *>{bo});
    }

    void removingAFriendMarksThemRemovedAndSaves()
    {
        ModelContext &context = m_fixture->context();
        Borrower *bo = person(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // Marks the person instead of deleting them, so bo can still be read afterwards. No
        // unsaved changes may remain, so remove has to save by itself.
        BorrowerListRules::remove(*bo, context, m_fixture->cloudSession());
        QVERIFY(bo->isRemoved());
        QVERIFY(!context.hasChanges());
    }

    void theOwnLibraryFileIsRefused()
    {
        ModelContext &context = m_fixture->context();
        context.insert(std::make_unique<Book>(QStringLiteral("Dune")));
        // Export and import get the same preferences, which is how the file can be recognised as
        // one's own.
        const QString text = LibraryShareService::exportText(FriendsRules::myBooks(context), m_fixture->preferences());
        const std::optional<LibraryShareService::ParsedLibrary> parsed = LibraryShareService::parse(text);
        // Parsing must succeed first; otherwise the refusal below could not be told from an
        // unreadable file.
        QVERIFY(parsed);
        QString error;
        QVERIFY(!FriendsRules::importLibraryFile(*parsed, context, m_fixture->preferences(), &error));
        QCOMPARE(error, QStringLiteral("That's your own library file \u2014 send it to a friend instead!"));
        QCOMPARE(context.count<FriendLibrary>(), 0);
    }

    void aFriendsLibraryFileIsTakenInOnceAndNamesTheOwner()
    {
        ModelContext &context = m_fixture->context();
        const QString path = write(QStringLiteral("Bo.TXT"), libraryFile(QStringLiteral("Bo"), 1));
        // parsed points into this variant, so contents has to outlive both imports.
        FriendsRules::FileContents contents = FriendsRules::readChosenFile(path);
        auto *parsed = std::get_if<LibraryShareService::ParsedLibrary>(&contents);
        QVERIFY(parsed);
        QString error;
        // value_or turns a failed import into an ordinary text mismatch instead of reading an
        // empty optional.
        QCOMPARE(
            FriendsRules::importLibraryFile(*parsed, context, m_fixture->preferences(), &error).value_or(QString()),
            QStringLiteral("Imported Bo's library \u2014 1 books. Covers will fill in shortly. Added Bo to People."));
        // The second import of the same file succeeds, but Bo is already a person, so the "Added"
        // sentence is gone. The counts below confirm that neither the library nor the person was
        // doubled.
        QCOMPARE(
            FriendsRules::importLibraryFile(*parsed, context, m_fixture->preferences(), &error).value_or(QString()),
            QStringLiteral("Imported Bo's library \u2014 1 books. Covers will fill in shortly."));
        QCOMPARE(context.count<FriendLibrary>(), 1);
        QCOMPARE(context.count<Borrower>(), 1);
    }

    void chosenFilesAreReadByKind_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("library file, capital extension")
            << "Bo.TXT" << libraryFile(QStringLiteral("Bo"), 2) << "library"
            << "Bo";
        // The same extension as the row above but another outcome: a .txt without the library
        // header is read as a list, and its two lines give two entries.
        QTest::newRow("plain list in a .txt") << "list.txt" << QByteArray("Dune\nEmma\n") << "list"
                                              << "2";
        // The byte 0xff never occurs in UTF-8, so this text can't be decoded and must end as an
        // error.
        QTest::newRow("not UTF-8 text") << "odd.txt" << QByteArray("\xff\xfe\x00D") << "error"
                                        << "";
        // The bytes would make a fine one-line list; it is the extension that is refused.
        QTest::newRow("other extension") << "list.pdf" << QByteArray("Dune") << "error"
                                         << "That file type isn't supported. Try a Word document (.docx), an Excel "
                                            "spreadsheet (.xlsx), or a plain text list.";
    }
    void chosenFilesAreReadByKind()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        const FriendsRules::FileContents contents = FriendsRules::readChosenFile(write(fileName, bytes));
        if (kind == QStringLiteral("library")) {
            // QVERIFY leaves the slot when it fails, so std::get is reached only when the variant
            // holds that type and can't throw.
            QVERIFY(std::holds_alternative<LibraryShareService::ParsedLibrary>(contents));
            QCOMPARE(std::get<LibraryShareService::ParsedLibrary>(contents).ownerName, detail);
        } else if (kind == QStringLiteral("list")) {
            QVERIFY(std::holds_alternative<FriendsRules::BookList>(contents));
            QCOMPARE(QString::number(std::get<FriendsRules::BookList>(contents).entries.size()), detail);
            QCOMPARE(std::get<FriendsRules::BookList>(contents).fileName, fileName);
        } else {
            QVERIFY(std::holds_alternative<QString>(contents));
            // A row without a detail checks only that an error text came back, not how it is
            // worded.
            if (!detail.isEmpty())
                QCOMPARE(std::get<QString>(contents), detail);
        }
    }

    // One entry: the sheet and its button say "book", the notice still "books from".
    void aOneEntryBookList()
    {
        ModelContext &context = m_fixture->context();
        const FriendsRules::BookList list{QStringLiteral("list.docx"), {ParsedBookEntry{QStringLiteral("Dune"), {}}}};
        QCOMPARE(FriendsRules::namingSheetText(list),
                 QStringLiteral("Found 1 book in \u201clist.docx\u201d. This file doesn't carry a name the way a "
                                "Quillory export does, so tell us who it belongs to."));
        QCOMPARE(FriendsRules::importButtonTitle(list), QStringLiteral("Import 1 Book"));
        // A name made only of blanks and line breaks disables the import. importBookList makes its
        // own check as well, so calling it directly with blanks stores nothing.
        QVERIFY(!FriendsRules::canImportBookList(QStringLiteral(" \n ")));
        QVERIFY(!FriendsRules::importBookList(list, QStringLiteral("   "), {}, context));
        QCOMPARE(context.count<FriendLibrary>(), 0);
        // Both texts are trimmed: " Cy " is stored as "Cy", and a contact of blanks becomes no
        // e-mail at all, as checked below.
        QCOMPARE(FriendsRules::importBookList(list, QStringLiteral(" Cy "), QStringLiteral("  "), context)
                     .value_or(QString()),
                 QStringLiteral("Imported Cy's library \u2014 1 books from \u201clist.docx\u201d. Covers will fill in "
                                "shortly. Added Cy to People."));
        QCOMPARE(context.fetch<FriendLibrary>().front()->name(), QStringLiteral("Cy"));
        QVERIFY(!context.fetch<FriendLibrary>().front()->email());
        // The same entry twice counts as two, so the button gives the length of the list, not the
        // number of different titles.
        const FriendsRules::BookList two{QStringLiteral("b.xlsx"), {list.entries.front(), list.entries.front()}};
        QCOMPARE(FriendsRules::importButtonTitle(two), QStringLiteral("Import 2 Books"));
    }

    void sharingNamesTheFileAndWritesItWhole()
    {
        QCOMPARE(FriendsRules::proposedFileName(m_fixture->preferences()),
                 QStringLiteral("Quillory Library - A Friend.txt"));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Quillory Library - A Friend.txt"));
        // The function returns an error text or nothing, so the negation means success.
        QVERIFY(!FriendsRules::writeLibraryFile(path, QStringLiteral("Quillory Library\n")));
        // The whole path goes in, but only the file name appears in the sentence.
        QCOMPARE(FriendsRules::savedText(path),
                 QStringLiteral("Saved! Send \u201cQuillory Library - A Friend.txt\u201d to your friends."));
        // The folder "missing" doesn't exist and isn't created on the way, so the write fails.
        // Only the start of the message is compared, leaving the reason after it open.
        const std::optional<QString> failure =
            FriendsRules::writeLibraryFile(folder.filePath(QStringLiteral("missing/x.txt")), QStringLiteral("x"));
        QVERIFY(failure && failure->startsWith(QStringLiteral("Couldn't save the file: ")));
    }

private:
    // The context takes ownership of the new person; the returned pointer is for use within the
    // running test only.
    Borrower *person(const QString &name, const std::optional<QString> &contact)
    {
        return m_fixture->context().insert(std::make_unique<Borrower>(name, contact));
    }
    // Every call makes a new random id, so two libraries with equal names are still separate ones.
    FriendLibrary *library(const QString &name, const std::optional<QString> &email)
    {
        return m_fixture->context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), name, email));
    }
    // Writes the header, a blank line, then one title per line: "Book 0", "Book 1" and so on. The
    // library id is fixed, so files for different owners would still carry the same one.
    static QByteArray libraryFile(const QString &owner, int books)
    {
        QByteArray text = "Quillory Library\nOwner: " + owner.toUtf8() +
                          "\nLibrary ID: 11111111-2222-3333-4444-555555555555\nShared: 2026-05-01\n\n";
        for (int index = 0; index < books; ++index)
            text += "Book " + QByteArray::number(index) + "\n";
        return text;
    }
    // Writing again under the same name replaces the content. The QFile closes when the function
    // returns, so the bytes are on disk before the caller reads the path.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    std::unique_ptr<ViewFixture> m_fixture;
    // Not renewed by init or cleanup: files stay until the test object is destroyed, so they
    // outlast the row that wrote them.
    QTemporaryDir m_files;
};

QTEST_MAIN(TestFriendsRules)
#include "tst_friendsrules.moc"
