/*
 * Tests how the backup document is written as JSON and read back. A sample built in code is
 * compared byte for byte with a fixture file, then read and written again to show that nothing is
 * lost. Tables of hand-written documents go through the reader, and each row states what must come
 * out: a value, or an error's kind and the path it names. Other tests set a small cap on one value
 * or on the number of records, and convert dates in both directions. The test class holds no
 * state, so its tests do not depend on their order.
 */
#include "services/backup/backupdata.h"
#include "services/backup/jsonstreamreader.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The time zone is stated so that expected values do not shift with the zone of the machine
// running the tests.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

// Must stay in step with the fixture file, since the written text is compared byte for byte. The
// first book fills optional fields that the second leaves unset, so both shapes appear in the
// document.
BackupData sample()
{
    BackupData data;
    BackupData::BookBackup dune;
    dune.title = QStringLiteral("Dune");
    dune.author = QStringLiteral("Frank \"Fuzzy\" Herbert");
    dune.genre = QStringLiteral("SF");
    // Mixes a line break, a tab, a backslash, a slash, a control character and a letter outside
    // ASCII, so that escaping is exercised along with plain text.
    dune.notes = QStringLiteral("Line one\nTab\there \\ / \u0001 \u00E9");
    dune.wishlistFolder = QStringLiteral("Later");
    dune.location = QStringLiteral("Shelf A");
    dune.storageLocation = QStringLiteral("Shelf B");
    dune.tags = QStringLiteral("classic");
    dune.quantity = 2;
    // The length is given because the data starts with a zero byte; without it the constructor
    // would stop there and make an empty array.
    dune.coverImageData = QByteArray("\x00\x01\x02\xFF", 4);
    BackupData::LoanBackup loan;
    loan.borrowerName = QStringLiteral("Ann");
    loan.checkoutDate = utc(2024, 5, 1, 9, 30, 0, 750); // the fraction is dropped
    loan.dueDate = utc(2024, 6, 1, 9, 30);
    loan.reminderDate = utc(2024, 5, 31, 9, 30);
    // Not in UTC on purpose: 11:30 two hours east is 09:30 UTC.
    loan.returnDate = QDateTime(QDate(2024, 5, 20), QTime(11, 30), QTimeZone(2 * 3600));
    // A fixed ID keeps the written text the same on every run.
    loan.cloudLoanID = QUuid::fromString(u"0f2c9a3e-1b4d-4e5f-8a6b-7c8d9e0f1a2b");
    dune.loans = {loan};
    BackupData::BookBackup emma;
    emma.title = QStringLiteral("Emma");
    emma.onWishlist = true;
    data.books = {dune, emma};
    // The second person has no contact, which must come back unset rather than as empty text.
    data.people = {{QStringLiteral("Ann"), QStringLiteral("ann@example.org")}, {QStringLiteral("Bo"), std::nullopt}};
    BackupData::BorrowedBackup winter;
    winter.title = QStringLiteral("Winter Garden");
    winter.author = QStringLiteral("Mara Lind");
    winter.ownerName = QStringLiteral("Bo");
    winter.dateBorrowed = utc(2024, 4, 1);
    winter.dateReturned = utc(2024, 4, 15);
    winter.quantity = 3;
    // A cover that is present but empty, a different case from no cover at all. The read-back test
    // expects a value here.
    winter.coverImageData = QByteArray("");
    winter.notes = QStringLiteral("Keep dry");
    data.borrowed = {winter};
    return data;
}

// The document above as the program writes it.
QByteArray sampleText()
{
    QFile file(QStringLiteral(TK_FIXTURES_DIR "/backup-sample.json"));
    // A fixture that cannot be opened gives empty text, so the comparison with a real document
    // fails instead of passing unnoticed.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document with one book whose members are given, and empty other lists.
QByteArray withBook(const QByteArray &members)
{
    // The members go in without their surrounding braces. The lists stand in another order than
    // the program writes them, so these documents also show that the reader does not depend on it.
    return R"({"people": [], "borrowed": [], "books": [{)" + members + "}]}";
}

// Enough for a book to be accepted. A test adds a member of its own by appending text that begins
// with a comma.
const QByteArray bookMembers = R"("title": "Dune", "quantity": 1, "onWishlist": false, "loans": [])";

} // namespace

// The data tables carry the enum through Qt's meta-type system. The macro belongs at global scope,
// so it stands after the unnamed namespace has closed.
Q_DECLARE_METATYPE(BackupError::Kind)

class TestBackupData : public QObject {
    Q_OBJECT

private slots:
    void writesTheDocumentLayout()
    {
        QCOMPARE(sample().toJson(), sampleText());
        // An empty library still writes all three lists, because the reader refuses a document
        // that lacks one. There is no line break after the last brace.
        QCOMPARE(BackupData().toJson(), QByteArray("{\n  \"books\": [],\n  \"borrowed\": [],\n  \"people\": []\n}"));
    }

    void readsBackWhatItWrote()
    {
        BackupError error;
        const auto read = BackupData::fromJson(sample().toJson(), &error);
        QVERIFY2(read, qPrintable(error.description()));
        // Writing the read value again compares the whole document at once. The checks below then
        // look at single values, where unset and empty must be told apart.
        QCOMPARE(read->toJson(), sampleText());
        // The sample's checkout date had 750 ms; after the round trip only whole seconds are left.
        QCOMPARE(read->books[0].loans[0].checkoutDate, utc(2024, 5, 1, 9, 30));
        QCOMPARE(read->books[0].coverImageData, std::optional<QByteArray>(QByteArray("\x00\x01\x02\xFF", 4)));
        QCOMPARE(read->borrowed[0].coverImageData, std::optional<QByteArray>(QByteArray("")));
        QCOMPARE(read->people[1].contact, std::optional<QString>());
        // Called without an error object, which callers may leave out.
        QVERIFY(BackupData::fromJson(BackupData().toJson()));
    }

    void writesCoversAsBase64_data()
    {
        // Long covers are encoded piece by piece; the sizes fall on either side of a piece's end.
        QTest::addColumn<qsizetype>("size");
        // Base64 turns three bytes into four characters and pads only an incomplete group. 49152
        // is 3 × 16384, so it needs no padding, while 49151 leaves two bytes over and 49153 leaves
        // one. The small sizes cover the same remainders in a short cover.
        for (const qsizetype size : {0, 1, 2, 3, 4, 49151, 49152, 49153, 49154, 150000})
            QTest::addRow("%lld bytes", qlonglong(size)) << size;
    }

    void writesCoversAsBase64()
    {
        QFETCH(qsizetype, size);
        QByteArray cover(size, Qt::Uninitialized);
        // Gives varied bytes that are the same on every run: i = 1 gives 7919 >> 3 = 989, whose
        // low byte is 221. The array was made uninitialized, so the loop has to set every byte.
        for (qsizetype i = 0; i < size; ++i)
            cover[i] = char((i * 7919) >> 3);
        BackupData data;
        BackupData::BookBackup book;
        book.title = QStringLiteral("Dune");
        book.coverImageData = cover;
        data.books = {book};
        const QByteArray json = data.toJson();
        // Encodes the cover in one go and looks for the whole member, quotes and comma included. A
        // gap or padding where two pieces join would break the match.
        QVERIFY(json.contains("\"coverImageData\": \"" + cover.toBase64() + "\","));
        const auto read = BackupData::fromJson(json);
        QVERIFY(read);
        QCOMPARE(read->books[0].coverImageData, std::optional<QByteArray>(cover));
    }

    // Each document here must be accepted. The test relies on a rule the rows keep: a document
    // either has a first book whose title starts with "Dune" and that has no author or cover, or
    // has no books and one borrowed book without a quantity.
    void readsLeniently_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nulls for optional values")
            << withBook(bookMembers + R"(, "author": null, "coverImageData": null, "genre": null)");
        // A member the reader does not know is skipped whole, with its nested lists, exponent
        // number and null.
        QTest::newRow("unknown members, nested") << withBook(bookMembers + R"(, "id": {"a": [1, 2.5e3, null, true]})");
        QTest::newRow("other whitespace and escapes") << QByteArray(
            "\xEF\xBB\xBF\r\n{\"books\":[{\"title\":\"D\\u0075ne\\/\",\"quantity\":1,\"onWishlist\":false,"
            "\"loans\":[]}],\t\"people\":[],\"borrowed\":[]}  \n");
        // 1.0 counts as the whole number 1, while 1.5 is refused in the table of bad documents.
        QTest::newRow("a whole number with a fraction")
            << withBook(R"("title": "Dune", "quantity": 1.0, "onWishlist": false, "loans": [])");
        // The quantity is optional for a borrowed book but required for a book of the library.
        QTest::newRow("borrowed book without quantity") << QByteArray(
            R"({"books": [], "people": [], "borrowed": [{"title": "T", "ownerName": "O", "dateBorrowed": "2024-01-01T00:00:00Z"}]})");
    }

    void readsLeniently()
    {
        QFETCH(QByteArray, json);
        BackupError error;
        const auto read = BackupData::fromJson(json, &error);
        QVERIFY2(read, qPrintable(error.description()));
        if (!read->books.empty()) {
            QVERIFY(read->books[0].title.startsWith(QStringLiteral("Dune")));
            QVERIFY(!read->books[0].author && !read->books[0].coverImageData);
        } else {
            // The reader leaves a missing quantity unset and puts in no default.
            QCOMPARE(read->borrowed[0].quantity, std::optional<qint64>());
        }
    }

    // An invalid QDateTime in the second column means that the text must be refused.
    void readsOtherDateForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDateTime>("moment");
        QTest::newRow("written form") << QByteArray("2024-05-01T09:30:00Z") << utc(2024, 5, 1, 9, 30);
        // The digits are a decimal fraction, so .25 is 250 ms and not 25. Reading keeps the
        // fraction although writing drops it.
        QTest::newRow("fraction") << QByteArray("2024-05-01T09:30:00.25Z") << utc(2024, 5, 1, 9, 30, 0, 250);
        QTest::newRow("offset") << QByteArray("2024-05-01T11:30:00+02:00") << utc(2024, 5, 1, 9, 30);
        // Without a zone the text does not fix a moment, so it is refused rather than taken as UTC
        // or local time.
        QTest::newRow("no zone") << QByteArray("2024-05-01T09:30:00") << QDateTime();
        QTest::newRow("day only") << QByteArray("2024-05-01") << QDateTime();
        QTest::newRow("month 13") << QByteArray("2024-13-01T09:30:00Z") << QDateTime();
        QTest::newRow("space for T") << QByteArray("2024-05-01 09:30:00Z") << QDateTime();
        // "+3" fills two places and many number parsers would take it as 3, so both places must
        // hold digits.
        QTest::newRow("signed digits") << QByteArray("2024-05-01T09:+3:00Z") << QDateTime();
    }

    void readsOtherDateForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDateTime, moment);
        // A refused text becomes an invalid date, which equals the invalid date in the table, so
        // one comparison serves both outcomes.
        QCOMPARE(BackupData::parseDate(text).value_or(QDateTime()), moment);
    }

    void refusesBadDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<BackupError::Kind>("kind");
        // The path of the value where reading stopped, such as books[0].title. It is empty when
        // the fault lies with the document as a whole.
        QTest::addColumn<QString>("location");
        using K = BackupError::Kind;
        QTest::newRow("not json") << QByteArray("Quillory Library\n") << K::NotJson << "";
        QTest::newRow("empty") << QByteArray() << K::NotJson << "";
        // Dropping the last ten bytes leaves the second person's object unclosed, so the path
        // names that person.
        QTest::newRow("cut off") << sample().toJson().chopped(10) << K::NotJson << "people[1]";
        QTest::newRow("trailing text") << QByteArray(R"({"books": [], "people": [], "borrowed": []} x)") << K::NotJson
                                       << "";
        QTest::newRow("trailing comma") << QByteArray(R"({"books": [], "people": [], "borrowed": [],})") << K::NotJson
                                        << "";
        // This is well-formed JSON, so the error is a wrong type and not broken JSON.
        QTest::newRow("not an object") << QByteArray("[]") << K::WrongType << "";
        QTest::newRow("missing list") << QByteArray(R"({"books": [], "borrowed": []})") << K::MissingValue << "people";
        // A null where a value is required counts as missing, not as a wrong type. The same holds
        // for a null book and a null title below.
        QTest::newRow("null list") << QByteArray(R"({"books": [], "people": null, "borrowed": []})") << K::MissingValue
                                   << "people";
        // A repeated list is an error; neither of the two silently wins.
        QTest::newRow("list twice") << QByteArray(R"({"books": [], "people": [], "borrowed": [], "books": []})")
                                    << K::NotJson << "books";
        QTest::newRow("list is an object")
            << QByteArray(R"({"books": {}, "people": [], "borrowed": []})") << K::WrongType << "books";
        QTest::newRow("null book") << QByteArray(R"({"books": [null], "people": [], "borrowed": []})")
                                   << K::MissingValue << "books[0]";
        QTest::newRow("no title") << withBook(R"("quantity": 1, "onWishlist": false, "loans": [])") << K::MissingValue
                                  << "books[0].title";
        // Member names are case-sensitive. "Title" is skipped as unknown, and the book then lacks
        // its title.
        QTest::newRow("Title is not title")
            << withBook(R"("Title": "Dune", "quantity": 1, "onWishlist": false, "loans": [])") << K::MissingValue
            << "books[0].title";
        QTest::newRow("null title") << withBook(R"("title": null, "quantity": 1, "onWishlist": false, "loans": [])")
                                    << K::MissingValue << "books[0].title";
        QTest::newRow("no quantity") << withBook(R"("title": "Dune", "onWishlist": false, "loans": [])")
                                     << K::MissingValue << "books[0].quantity";
        // A book without loans must still say so with an empty list.
        QTest::newRow("no loans") << withBook(R"("title": "Dune", "quantity": 1, "onWishlist": false)")
                                  << K::MissingValue << "books[0].loans";
        QTest::newRow("quantity as text")
            << withBook(R"("title": "Dune", "quantity": "1", "onWishlist": false, "loans": [])") << K::WrongType
            << "books[0].quantity";
        QTest::newRow("fractional quantity")
            << withBook(R"("title": "Dune", "quantity": 1.5, "onWishlist": false, "loans": [])") << K::WrongType
            << "books[0].quantity";
        // The number is 2^63, one more than the largest signed 64-bit value, and must not wrap
        // round or be rounded.
        QTest::newRow("quantity past 64 bits")
            << withBook(R"("title": "Dune", "quantity": 9223372036854775808, "onWishlist": false, "loans": [])")
            << K::WrongType << "books[0].quantity";
        // Types are not converted: 0 is not taken for false, nor "1" for a number above.
        QTest::newRow("flag as number") << withBook(R"("title": "Dune", "quantity": 1, "onWishlist": 0, "loans": [])")
                                        << K::WrongType << "books[0].onWishlist";
        QTest::newRow("title as number") << withBook(R"("title": 5, "quantity": 1, "onWishlist": false, "loans": [])")
                                         << K::WrongType << "books[0].title";
        // Three characters do not fill a base64 group of four.
        QTest::newRow("bad base64") << withBook(bookMembers + R"(, "coverImageData": "abc")") << K::BadBase64
                                    << "books[0].coverImageData";
        // The length is right here, but padding may stand only at the end.
        QTest::newRow("padding inside base64")
            << withBook(bookMembers + R"(, "coverImageData": "ab=c")") << K::BadBase64 << "books[0].coverImageData";
        QTest::newRow("loan without person")
            << withBook(
                   R"("title": "D", "quantity": 1, "onWishlist": false, "loans": [{"checkoutDate": "2024-01-01T00:00:00Z"}])")
            << K::MissingValue << "books[0].loans[0].borrowerName";
        QTest::newRow("bad date")
            << withBook(
                   R"("title": "D", "quantity": 1, "onWishlist": false, "loans": [{"borrowerName": "A", "checkoutDate": "soon"}])")
            << K::BadDate << "books[0].loans[0].checkoutDate";
        // QUuid itself accepts an ID in braces, so the document's form is stricter than Qt's
        // parser.
        QTest::newRow("bad uuid")
            << withBook(
                   R"("title": "D", "quantity": 1, "onWishlist": false, "loans": [{"borrowerName": "A", )"
                   R"("checkoutDate": "2024-01-01T00:00:00Z", "cloudLoanID": "{0f2c9a3e-1b4d-4e5f-8a6b-7c8d9e0f1a2b}"}])")
            << K::BadUuid << "books[0].loans[0].cloudLoanID";
        // 0xC3 opens a two-byte UTF-8 sequence and 0x28 cannot continue it. The bytes sit in an
        // ordinary literal because a raw string would not process the escapes.
        QTest::newRow("invalid utf-8") << withBook(R"("title": "D)"
                                                   "\xC3\x28"
                                                   R"(", "quantity": 1, "onWishlist": false, "loans": [])")
                                       << K::NotJson << "books[0].title";
        // Half of a surrogate pair stands for no character. In the raw string the escape reaches
        // the reader as written.
        QTest::newRow("lone surrogate") << withBook(
                                               R"("title": "\ud800", "quantity": 1, "onWishlist": false, "loans": [])")
                                        << K::NotJson << "books[0].title";
        // This is an ordinary literal, so \t puts a real tab byte inside the title, which JSON
        // allows only in escaped form.
        QTest::newRow("raw control character")
            << withBook("\"title\": \"a\tb\", \"quantity\": 1, \"onWishlist\": false, \"loans\": []") << K::NotJson
            << "books[0].title";
        // The depth limit also holds inside a member that would otherwise be skipped as unknown.
        QTest::newRow("nested too deep") << withBook(bookMembers + ", \"x\": " + QByteArray(200, '[') +
                                                     QByteArray(200, ']'))
                                         << K::NotJson << "books[0].x";
        QTest::newRow("person without name")
            << QByteArray(R"({"books": [], "borrowed": [], "people": [{"contact": "x"}]})") << K::MissingValue
            << "people[0].name";
        QTest::newRow("borrowed without owner")
            << QByteArray(
                   R"({"books": [], "people": [], "borrowed": [{"title": "T", "dateBorrowed": "2024-01-01T00:00:00Z"}]})")
            << K::MissingValue << "borrowed[0].ownerName";
    }

    void refusesBadDocuments()
    {
        QFETCH(QByteArray, json);
        QFETCH(BackupError::Kind, kind);
        QFETCH(QString, location);
        BackupError error;
        QVERIFY(!BackupData::fromJson(json, &error));
        QCOMPARE(error.kind(), kind);
        QCOMPARE(error.location(), location);
        // Whatever the kind, the error must have a text that can be shown to the user.
        QVERIFY(!error.description().isEmpty());
    }

    // A single value past the reader's cap stops the reading instead of filling memory.
    void capsTheSizeOfAValue()
    {
        // The cap of 16 is above the other strings in the document, the longest being the 14
        // characters of coverImageData, so it is the cover that trips it.
        JsonStreamReader reader(withBook(bookMembers + R"(, "coverImageData": "AAAAAAAAAAAAAAAAAAAA")"), 16);
        BackupError error;
        QVERIFY(!BackupData::read(reader, {}, &error));
        QCOMPARE(error.kind(), BackupError::Kind::TooLarge);
        QCOMPARE(error.location(), QStringLiteral("books[0].coverImageData"));
        QCOMPARE(error.description(),
                 QStringLiteral("A value in the backup is too large to read (at books[0].coverImageData)."));
    }

    void refusesMoreRecordsThanALibraryTakes_data()
    {
        // Records of one book's loans count as well as books, people and borrowed books.
        const QByteArray person = R"({"name": "Ann"})";
        const QByteArray loan = R"({"borrowerName": "Ann", "checkoutDate": "2024-05-01T09:30:00Z"})";
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<qsizetype>("others"); // records of the document outside the list
        QTest::newRow("people") << QByteArray(R"({"books": [], "borrowed": [], "people": [)") << person
                                << QByteArray("]}") << qsizetype(0);
        // The book that holds the loans is a record too, hence the 1 in the last column.
        QTest::newRow("loans of one book")
            << QByteArray(R"({"books": [{"title": "Dune", "quantity": 1, "onWishlist": false, "loans": [)") << loan
            << QByteArray(R"(]}], "borrowed": [], "people": []})") << qsizetype(1);
    }

    void refusesMoreRecordsThanALibraryTakes()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, tail);
        QFETCH(qsizetype, others);
        // A small limit stands for the computer's: the rule is the same at any size.
        constexpr qsizetype limit = 1000;
        // Tries the last count that fits and the first that does not. With one other record these
        // are 999 loans, making 1,000 records, and 1,000 loans, making 1,001.
        for (const qsizetype count : {limit - others, limit - others + 1}) {
            QByteArray document = head;
            // The extra byte for each record is its comma.
            document.reserve(head.size() + count * (record.size() + 1) + tail.size());
            for (qsizetype i = 0; i < count; ++i) {
                if (i)
                    document += ',';
                document += record;
            }
            document += tail;
            // The buffer reads from the array without owning it, so the array has to outlive it
            // and stay unchanged meanwhile.
            QBuffer device(&document);
            QVERIFY(device.open(QIODevice::ReadOnly));
            BackupError error;
            const auto summary = BackupData::inspect(device, &error, limit);
            // The limit is inclusive: exactly 1,000 records are accepted.
            QCOMPARE(bool(summary), count + others == limit);
            if (summary)
                continue;
            QCOMPARE(error.kind(), BackupError::Kind::TooManyRecords);
            QCOMPARE(error.description(),
                     QStringLiteral("The backup holds more than 1,000 records (books, loans, people and borrowed "
                                    "books), more than can be restored at once."));
        }
    }

    void writesDatesInOneForm_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QByteArray>("text");
        // 01:00 three hours east is 22:00 UTC on the day before, so even the year changes.
        QTest::newRow("local time") << QDateTime(QDate(2024, 1, 1), QTime(1, 0), QTimeZone(3 * 3600))
                                    << QByteArray("2023-12-31T22:00:00Z");
        // The fraction is cut off, not rounded: 999 ms do not carry into the next second.
        QTest::newRow("fraction dropped") << utc(2024, 1, 1, 0, 0, 0, 999) << QByteArray("2024-01-01T00:00:00Z");
        // An invalid date is written as the start of 1970, so the text still has a form the reader
        // accepts.
        QTest::newRow("invalid") << QDateTime() << QByteArray("1970-01-01T00:00:00Z");
        // A year of five digits would not fit the form, so the date is held at the last second of
        // 9999.
        QTest::newRow("past the four-digit years") << utc(10000, 1, 1) << QByteArray("9999-12-31T23:59:59Z");
    }

    void writesDatesInOneForm()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QByteArray, text);
        QCOMPARE(BackupData::formatDate(moment), text);
    }
};

// Makes a main function without a GUI, so no display is needed. The class is defined in this
// source file, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(TestBackupData)
#include "tst_backupdata.moc"
