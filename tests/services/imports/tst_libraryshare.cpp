/*
 * Checks the text form in which a library is shared: exportText() writes a header and one line per
 * book, and parse() reads such text back or refuses it. Each test gets a fresh in-memory library
 * with a fixed clock and zone, and a fresh preferences file that holds the owner's profile and
 * library identifier. Books and loans go into the library, the text is compared character by
 * character or parsed again, and the books() helper flattens the result to short strings. The
 * tests also pin what does not survive the round trip, such as a dash inside a title.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "services/imports/libraryshareservice.h"
#include "support/memorylibrary.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
// 20:00 UTC on 5 March is already 6 March ten hours east.
const QDateTime now(QDate(2024, 3, 5), QTime(20, 0), QTimeZone::utc());
// The day in the "Shared" line follows this zone: 20:00 plus ten hours is 06:00 on the 6th, so a
// date taken in UTC would show up as 2024-03-05.
const QTimeZone zone(10 * 3600);
// Ends with the blank line that closes the header, so book lines can be appended directly.
const QString header = QStringLiteral("Quillory Library\nOwner: Ann\nLibrary ID: 0F2C9A3E-1B4D-4E5F-8A6B-7C8D9E0F1A2B\n"
                                      "Shared: 2024-03-06\n\n");
} // namespace

class TestLibraryShare : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // parse() and DayCalendar::current() are given no clock or zone, yet the tests expect
        // their results to follow this pair, so the library has to exist before they are called.
        m_library = std::make_unique<MemoryLibrary>(now, zone);
        m_preferences = Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini")));
    }

    // The preferences object goes before its file is deleted, so it cannot write the file back.
    // The folder lasts for the whole run; without the deletion, a name or identifier would leak
    // into the next test.
    void cleanup()
    {
        m_preferences.reset();
        QFile::remove(m_folder.filePath(QStringLiteral("settings.ini")));
        m_library.reset();
    }

    void writesTheExactText()
    {
        // The white space around name and address must not reach the header, where a line break
        // would split the owner line in two.
        m_preferences->setValue(Preferences::profileNameKey, QStringLiteral("  Ann \n"));
        m_preferences->setValue(Preferences::profileEmailKey, QStringLiteral(" ann@example.org "));
        m_preferences->setValue(Preferences::myLibraryIDKey, QStringLiteral("0f2c9a3e-1b4d-4e5f-8a6b-7c8d9e0f1a2b"));

        Book *winter = book("Winter Garden", QStringLiteral("Mara Lind"));
        // A loan without a return date is what makes the line end in "(lent out)".
        context().insert(std::make_unique<Loan>(winter, nullptr, now, std::nullopt));
        Book *returned = book("apple", std::nullopt);
        auto *loan = context().insert(std::make_unique<Loan>(returned, nullptr, now, std::nullopt));
        // Once the loan has a return date the book counts as available again, so "apple" carries
        // no mark.
        loan->setReturnDate(now);
        // Given out of order on purpose: the text is sorted by title without regard to case, which
        // puts "apple" before "Banana". The two "Night Ferry" lines come out as First, then
        // Second.
        const std::vector<Book *> books = {
            book("Night Ferry", QStringLiteral("First")),
            winter,
            book("Banana", QString("")),
            book("Zero Copies", std::nullopt, 0),
            book("Night Ferry", QStringLiteral("Second")),
            book("A \u2014 B", QStringLiteral("C")),
            book("Spaces", QStringLiteral("   ")),
            returned,
        };
        // An empty author leaves out the dash, but an author of three spaces keeps it, followed by
        // the separator's space and those three. A book with no copies is marked as lent out even
        // without a loan.
        QCOMPARE(
            LibraryShareService::exportText(books, *m_preferences),
            QStringLiteral("Quillory Library\nOwner: Ann\nEmail: ann@example.org\n"
                           "Library ID: 0F2C9A3E-1B4D-4E5F-8A6B-7C8D9E0F1A2B\nShared: 2024-03-06\n\n"
                           "A \u2014 B \u2014 C\napple\nBanana\nNight Ferry \u2014 First\nNight Ferry \u2014 Second\n"
                           "Spaces \u2014    \nWinter Garden \u2014 Mara Lind (lent out)\nZero Copies (lent out)\n"));
        // A stored identifier in lower case is accepted and left as it was.
        QCOMPARE(m_preferences->value(Preferences::myLibraryIDKey).toString(),
                 QStringLiteral("0f2c9a3e-1b4d-4e5f-8a6b-7c8d9e0f1a2b"));
    }

    // The round trip is not lossless. The day survives without its time, and titles or authors
    // that clash with the separator come back changed.
    void readsBackWhatItWrote()
    {
        Book *winter = book("Winter Garden", QStringLiteral("Mara Lind"));
        context().insert(std::make_unique<Loan>(winter, nullptr, now, std::nullopt));
        const QString text = LibraryShareService::exportText(
            {winter, book("A \u2014 B", QStringLiteral("C")), book("Spaces", QStringLiteral("  ")), book("Plain", {})},
            *m_preferences);
        const auto parsed = LibraryShareService::parse(text);
        QVERIFY(parsed);
        // Nothing was stored beforehand, so the export itself drew and saved the identifier that
        // this call returns.
        QCOMPARE(parsed->libraryID, LibraryShareService::myLibraryID(*m_preferences));
        QCOMPARE(parsed->ownerName, QStringLiteral("A Friend"));
        QCOMPARE(parsed->ownerEmail, std::optional<QString>());
        // The text holds a day only, so the moment read back is the start of that day and not the
        // time of the export.
        QCOMPARE(parsed->exportDate, DayCalendar::current().startOfDay(QDate(2024, 3, 6)));
        // A line is split at its first dash, so "A — B — C" becomes title "A" with author "B — C".
        // The blank author is lost when the line is trimmed, and the dash then stays in the title.
        QCOMPARE(books(*parsed),
                 QStringList({"A / B \u2014 C", "Plain", "Spaces \u2014", "Winter Garden / Mara Lind (out)"}));
    }

    // parse() keeps what the line says; bookEntries() is the step that turns "Herbert, Frank" into
    // "Frank Herbert". The lent-out mark is already off by then and does not end up in the name.
    void bookEntriesNormaliseTheAuthors()
    {
        const auto parsed = LibraryShareService::parse(QStringLiteral(
            "Quillory Library\n\nDune \u2014 Herbert, Frank (lent out)\nPlain\nEmma \u2014 Jane Austen\n"));
        QVERIFY(parsed);
        const std::vector<ParsedBookEntry> entries = parsed->bookEntries();
        QCOMPARE(entries.size(), size_t(3));
        QCOMPARE(entries[0].title, QStringLiteral("Dune"));
        QCOMPARE(entries[0].author, std::optional<QString>(QStringLiteral("Frank Herbert")));
        QCOMPARE(entries[1].title, QStringLiteral("Plain"));
        QCOMPARE(entries[1].author, std::optional<QString>());
        QCOMPARE(entries[2].author, std::optional<QString>(QStringLiteral("Jane Austen")));
    }

    // Exporting no books gives a header closed by its blank line and nothing after it, which
    // parse() refuses just as it does unrelated text.
    void emptyListIsNoLibraryFile()
    {
        const QString text = LibraryShareService::exportText({}, *m_preferences);
        QVERIFY(text.endsWith(QStringLiteral("\n\n")));
        // The error argument is optional; the other tests leave it out and look only at whether
        // there is a result.
        LibraryShareService::ParseError error{};
        QVERIFY(!LibraryShareService::parse(text, &error));
        QCOMPARE(error, LibraryShareService::ParseError::NotALibraryFile);
    }

    void readsHeaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QStringList>("books");
        const auto none = std::optional<QString>();
        QTest::newRow("spaced header") << QStringLiteral(" \tQuillory Library  \nOwner:Ann\n\nEmma\n") << "Ann" << none
                                       << QStringList{"Emma"};
        QTest::newRow("spaced owner") << QStringLiteral("Quillory Library\nOwner:    Ann\t\n\nEmma\n") << "Ann" << none
                                      << QStringList{"Emma"};
        // An owner line with no value gives an empty name. The fallback "A Friend" is for text
        // that has no owner line at all.
        QTest::newRow("empty owner") << QStringLiteral("Quillory Library\nOwner:\n\nEmma\n") << "" << none
                                     << QStringList{"Emma"};
        QTest::newRow("no owner") << QStringLiteral("Quillory Library\n\nEmma\n") << "A Friend" << none
                                  << QStringList{"Emma"};
        // Likewise, an empty address is kept as present but empty, apart from the case of no
        // address line.
        QTest::newRow("empty email") << QStringLiteral("Quillory Library\nEmail:\n\nEmma\n") << "A Friend"
                                     << std::optional<QString>(QString("")) << QStringList{"Emma"};
        // Keys are compared with case, so "owner: Bo" is skipped like the unknown "Colour"; of the
        // two lines that count, the later one, Ann, wins.
        QTest::newRow("other keys and case ignored, last wins")
            << QStringLiteral("Quillory Library\nowner: Bo\nColour: red\nOwner: Cy\nOwner: Ann\n\nEmma\n") << "Ann"
            << none << QStringList{"Emma"};
        // After the header, blank lines are skipped. A line lacking a title or an author beside
        // the dash is not split: its trimmed text, dash included, becomes the title.
        QTest::newRow("blank lines between books")
            << QStringLiteral("Quillory Library\n\n\nEmma\n  \n\nDune \u2014  (lent out)\n \u2014 Nobody\n")
            << "A Friend" << none << QStringList{"Emma", "Dune \u2014 (out)", "\u2014 Nobody"};
        // Files saved on Windows or with a byte-order mark read as plain LF files do.
        QTest::newRow("CR LF") << QStringLiteral(
                                      "Quillory Library\r\nOwner: Ann\r\nEmail: a@b.c\r\n\r\nEmma\r\nDune\r\n")
                               << "Ann" << std::optional<QString>("a@b.c") << QStringList{"Emma", "Dune"};
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFQuillory Library\nOwner: Ann\n\nEmma\n") << "Ann"
                                         << none << QStringList{"Emma"};
        // Each of these characters ends a line. The first CR closes the owner line and the second
        // forms the blank line that ends the header; the last book needs no line end.
        QTest::newRow("other line breaks") << QStringLiteral("Quillory Library\u2028Owner: Ann\r\rEmma\u0085Dune")
                                           << "Ann" << none << QStringList{"Emma", "Dune"};
    }

    void readsHeaders()
    {
        QFETCH(QString, text);
        QFETCH(QString, owner);
        QFETCH(std::optional<QString>, email);
        QFETCH(QStringList, books);
        const auto parsed = LibraryShareService::parse(text);
        QVERIFY(parsed);
        QCOMPARE(parsed->ownerName, owner);
        QCOMPARE(parsed->ownerEmail, email);
        // The fetched variable hides the helper of the same name, hence "this->".
        QCOMPARE(this->books(*parsed), books);
    }

    void refusesOtherText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("other case") << QStringLiteral("quillory library\n\nEmma\n");
        QTest::newRow("plain list") << QStringLiteral("Emma\nDune\n");
        // Without a blank line "Emma" is still part of the header, so no book is found.
        QTest::newRow("header not closed") << QStringLiteral("Quillory Library\nOwner: Ann\nEmma\n");
        // The header is closed here, but lines of white space alone do not count as books.
        QTest::newRow("no book lines") << QStringLiteral("Quillory Library\nOwner: Ann\n\n  \n\t\n");
    }

    void refusesOtherText()
    {
        QFETCH(QString, text);
        QVERIFY(!LibraryShareService::parse(text));
    }

    void identifiersAndDates()
    {
        const QString withID = header + QStringLiteral("Emma\n");
        // Parsing ignores the case of the identifier: the header has it in capitals, the expected
        // value in lower case.
        QCOMPARE(LibraryShareService::parse(withID)->libraryID,
                 QUuid::fromString(u"0f2c9a3e-1b4d-4e5f-8a6b-7c8d9e0f1a2b"));
        QCOMPARE(LibraryShareService::parse(withID)->exportDate, DayCalendar::current().startOfDay(QDate(2024, 3, 6)));

        // Without a readable identifier every reading draws a new one; an unreadable date is the moment of reading.
        const QString withoutID = QStringLiteral("Quillory Library\nLibrary ID: 12345\nShared: yesterday\n\nEmma\n");
        const auto first = LibraryShareService::parse(withoutID);
        const auto second = LibraryShareService::parse(withoutID);
        QVERIFY(!first->libraryID.isNull());
        // Two readings of the same text get different identifiers, so such a file cannot be
        // recognised by its identifier when it is imported again.
        QVERIFY(first->libraryID != second->libraryID);
        QCOMPARE(first->exportDate, now);
        // The shape of the date is right, but February 2024 ends on the 29th, so the date counts
        // as unreadable.
        QCOMPARE(
            LibraryShareService::parse(QStringLiteral("Quillory Library\nShared: 2024-02-30\n\nEmma\n"))->exportDate,
            now);
    }

    void libraryIdentifierIsKept()
    {
        // The first call draws an identifier and stores it; later calls must return that one, as
        // friends' copies are replaced by it.
        const QUuid first = LibraryShareService::myLibraryID(*m_preferences);
        QCOMPARE(LibraryShareService::myLibraryID(*m_preferences), first);
        QCOMPARE(m_preferences->value(Preferences::myLibraryIDKey).toString(),
                 first.toString(QUuid::WithoutBraces).toUpper());
        // A stored value that is no identifier is replaced by a new one and not reported as a
        // failure.
        m_preferences->setValue(Preferences::myLibraryIDKey, QStringLiteral("not-a-uuid"));
        const QUuid replaced = LibraryShareService::myLibraryID(*m_preferences);
        QVERIFY(!replaced.isNull() && replaced != first);
    }

    void ownerName_data()
    {
        // QVariant lets a row tell "not set" (invalid) from "set to blank"; both must lead to the
        // next choice.
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("libraryName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name") << QVariant(" Ann ") << QVariant("Ann's Books") << "Ann";
        // The order of choice is the profile name, then the library name, then "A Friend", and
        // white space alone counts as nothing.
        QTest::newRow("blank name") << QVariant(" \t ") << QVariant(" Ann's Books\n") << "Ann's Books";
        QTest::newRow("blank both") << QVariant("  ") << QVariant(" ") << "A Friend";
        QTest::newRow("neither set") << QVariant() << QVariant() << "A Friend";
    }

    void ownerName()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, libraryName);
        QFETCH(QString, expected);
        // An invalid value is not written at all, so the key is truly absent from the file.
        if (name.isValid())
            m_preferences->setValue(Preferences::profileNameKey, name);
        if (libraryName.isValid())
            m_preferences->setValue(Preferences::profileLibraryNameKey, libraryName);
        QCOMPARE(LibraryShareService::myOwnerName(*m_preferences), expected);
    }

private:
    ModelContext &context() { return m_library->context(); }

    // The returned book stays with the in-memory library and is valid until cleanup(). Zero copies
    // is allowed and is used to test a book that cannot be lent.
    Book *book(const char *title, const std::optional<QString> &author, qint64 copies = 1)
    {
        return m_library->book(QString::fromUtf8(title), author, copies);
    }

    // Gives "title / author (out)", without the parts that do not apply. An author that is present
    // but empty would still show the slash, so it cannot pass for a missing one.
    static QStringList books(const LibraryShareService::ParsedLibrary &library)
    {
        QStringList lines;
        for (const auto &entry : library.books) {
            QString line = entry.author ? entry.title + QStringLiteral(" / ") + *entry.author : entry.title;
            if (!entry.available)
                line += QStringLiteral(" (out)");
            lines.append(line);
        }
        return lines;
    }

    // Made once for the whole run, unlike the two members below, which init() replaces for each
    // test.
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<MemoryLibrary> m_library;
};

// The tests need no window, so they run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestLibraryShare)
#include "tst_libraryshare.moc"
