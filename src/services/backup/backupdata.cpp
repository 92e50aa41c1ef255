/*
 * Converts between BackupData records and one JSON document, a record at a time in both
 * directions. Reading runs from BackupData::read through readBook, readPerson and readBorrowed,
 * which pull values out of a shared JsonStreamReader by way of Decoder; a finished record goes to
 * the visitor, and a failure travels back up as false with the error already filled in. Writing
 * runs from Writer::add through the write functions to JsonStreamWriter. A Writer needs its
 * records in section order and finish() at the end, while the reader takes the sections in
 * whatever order they come. Both sides meet in formatDate and parseDate, so a change to what is
 * written has to stay readable here.
 */
#include "services/backup/backupdata.h"

#include "services/backup/jsonstreamreader.h"
#include "services/backup/jsonstreamwriter.h"
#include "store/uuidtext.h"

#include <QBuffer>
#include <QTimeZone>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace tomekeeper {

namespace {

using Kind = BackupError::Kind;

// Reads the values of one document, turning every failure into the error it reports and the place in the
// document where it happened.
class Decoder {
public:
    // Keeps the reader and the visitor by reference, so both must outlive the decoder. The error
    // pointer may be null, in which case failures are still returned as false.
    Decoder(JsonStreamReader &json, BackupError *error, const BackupData::Visitor &visitor)
        : m_json(json)
        , m_error(error)
        , m_visitor(visitor)
    {
    }

    // Keeps the first error: one that is already set is left alone, so an outer level that fails
    // as a consequence cannot hide the precise place of the inner failure. The result is false in
    // every case, which lets callers write "ok || fail(...)" as their return value.
    bool fail(Kind kind, const QString &location)
    {
        if (m_error && !m_error->isError())
            *m_error = BackupError(kind, location);
        return false;
    }

    // A failure of the JSON text itself.
    bool failReading(const QString &location)
    {
        // Limits and device trouble get their own kinds. Everything else counts as bad JSON,
        // including None, which arises when the reader has no complaint but the document does not
        // end where it should.
        switch (m_json.error()) {
        case JsonStreamReader::Error::TooLarge:
            return fail(Kind::TooLarge, location);
        case JsonStreamReader::Error::Device:
            return fail(Kind::CannotRead, location);
        case JsonStreamReader::Error::None:
        case JsonStreamReader::Error::Syntax:
        case JsonStreamReader::Error::TooDeep:
            break;
        }
        return fail(Kind::NotJson, location);
    }

    // The next value's type; false (with the error) when it is neither null nor the expected type.
    bool expect(JsonStreamReader::Type type, const QString &location, bool &isNull)
    {
        // Looks at the type before anything is read, so a wrong type is reported as such and not
        // as a syntax error. An Invalid type returns before isNull is assigned, which is why
        // callers start it at false.
        const auto actual = m_json.peek();
        if (actual == JsonStreamReader::Type::Invalid)
            return failReading(location);
        isNull = actual == JsonStreamReader::Type::Null;
        // The null is consumed here, so a caller that sees isNull must not read a value again.
        if (isNull)
            return m_json.readNull() || failReading(location);
        return actual == type || fail(Kind::WrongType, location);
    }

    // The pattern shared by the value readers below: true with an empty out means the document
    // held null, true with a value means it was read, and false means the error is set. Whether an
    // empty value is acceptable is decided later by require().
    bool text(const QString &location, std::optional<QString> &out)
    {
        bool isNull = false;
        if (!expect(JsonStreamReader::Type::String, location, isNull))
            return false;
        // Cleared before the null check, so when a key is repeated the later one wins, even if it
        // is null: "A" followed by null leaves no value.
        out.reset();
        if (isNull)
            return true;
        out = m_json.readString();
        return out || failReading(location);
    }

    bool asciiText(const QString &location, std::optional<QByteArray> &out)
    {
        bool isNull = false;
        if (!expect(JsonStreamReader::Type::String, location, isNull))
            return false;
        out.reset();
        if (isNull)
            return true;
        out = m_json.readBytes();
        return out || failReading(location);
    }

    // Two stages with different errors: asciiText reports trouble in the JSON, and a well-formed
    // string that is no date becomes BadDate. The raw bytes live just for this call. bytes() and
    // uuid() work the same way.
    bool date(const QString &location, std::optional<QDateTime> &out)
    {
        std::optional<QByteArray> raw;
        if (!asciiText(location, raw))
            return false;
        out.reset();
        if (!raw)
            return true;
        out = BackupData::parseDate(*raw);
        return out || fail(Kind::BadDate, location);
    }

    bool bytes(const QString &location, std::optional<QByteArray> &out)
    {
        std::optional<QByteArray> raw;
        if (!asciiText(location, raw))
            return false;
        out.reset();
        if (!raw)
            return true;
        out = decodeBase64(*raw);
        return out || fail(Kind::BadBase64, location);
    }

    bool uuid(const QString &location, std::optional<QUuid> &out)
    {
        std::optional<QByteArray> raw;
        if (!asciiText(location, raw))
            return false;
        out.reset();
        if (!raw)
            return true;
        out = uuidFromText(*raw);
        return out || fail(Kind::BadUuid, location);
    }

    bool integer(const QString &location, std::optional<qint64> &out)
    {
        bool isNull = false;
        if (!expect(JsonStreamReader::Type::Number, location, isNull))
            return false;
        out.reset();
        if (isNull)
            return true;
        out = m_json.readInteger();
        // No integer while the reader reports no error means that the number itself is sound JSON
        // but cannot be given as a qint64, so it is a wrong type and not a reading failure.
        if (!out)
            return m_json.error() != JsonStreamReader::Error::None ? failReading(location)
                                                                   : fail(Kind::WrongType, location);
        return true;
    }

    bool flag(const QString &location, std::optional<bool> &out)
    {
        bool isNull = false;
        if (!expect(JsonStreamReader::Type::Bool, location, isNull))
            return false;
        out.reset();
        if (isNull)
            return true;
        out = m_json.readBool();
        // Tests whether out holds a value, not what the value is, so a false in the document is a
        // successful read.
        return out || failReading(location);
    }

    // Calls element(location) for each element; isNull tells a null in place of the array.
    template <class Element> bool list(const QString &location, bool &isNull, Element element)
    {
        // A null leaves by the success path with isNull set, and element is not called. Each
        // caller has to decide what that null means.
        if (!expect(JsonStreamReader::Type::Array, location, isNull))
            return false;
        if (isNull)
            return true;
        if (!m_json.beginArray())
            return failReading(location);
        // The index builds the location passed on: the second loan of the first book gets
        // "books[0].loans[1]". The element callback must consume its whole value before returning
        // true, because nextElement goes on from wherever the reader stands.
        for (qsizetype index = 0; m_json.nextElement(); ++index) {
            if (!element(QStringLiteral("%1[%2]").arg(location).arg(index)))
                return false;
        }
        // nextElement gives false both at the closing bracket and on an error, so the error state
        // has to be asked to tell a finished array from a broken one.
        return m_json.error() == JsonStreamReader::Error::None || failReading(location);
    }

    // Calls member(key, location) for each member of an object that must be there.
    template <class Member> bool object(const QString &location, Member member)
    {
        bool isNull = false;
        if (!expect(JsonStreamReader::Type::Object, location, isNull))
            return false;
        // Unlike the scalar readers, this refuses null at once, because a record or the document
        // itself cannot be left out by writing null in its place.
        if (isNull)
            return fail(Kind::MissingValue, location);
        if (!m_json.beginObject())
            return failReading(location);
        QString key;
        while (m_json.nextMember(key)) {
            // The document's own location is empty, so its members are named "books" and not
            // ".books"; deeper ones read like "books[0].title".
            const QString memberLocation = location.isEmpty() ? key : location + u'.' + key;
            if (!member(key, memberLocation))
                return false;
        }
        return m_json.error() == JsonStreamReader::Error::None || failReading(location);
    }

    // Used for keys the readers do not know. Passing over them lets a document with additional
    // keys still be read, but the skipped text must be valid JSON.
    bool skip(const QString &location) { return m_json.skipValue() || failReading(location); }

    // Counts one more record of the document; false once there are more than it may hold.
    bool countRecord()
    {
        // Asked before counting and before the record is decoded, so a stop takes effect between
        // records. The location is empty since no place in the document is to blame.
        if (m_visitor.proceed && !m_visitor.proceed())
            return fail(Kind::CannotRead, QString());
        // The limit itself is allowed: with a maximum of 2, the second record passes and the third
        // brings the count to 3 and fails.
        if (++m_records <= m_visitor.maximumRecords)
            return true;
        if (m_error && !m_error->isError())
            *m_error = BackupError::tooManyRecords(m_visitor.maximumRecords);
        return false;
    }

    // A key that was left out and a key whose value was null both arrive here as an empty optional
    // and give the same MissingValue, located at the member, such as "books[3].title".
    template <class T> bool require(const std::optional<T> &value, const QString &location, const char *key)
    {
        return value ||
               fail(Kind::MissingValue, location.isEmpty() ? QLatin1String(key) : location + u'.' + QLatin1String(key));
    }

    JsonStreamReader &json() { return m_json; }

private:
    // Standard alphabet with padding, checked while it is decoded: covers run to megabytes.
    static std::optional<QByteArray> decodeBase64(const QByteArray &text)
    {
        // Built once, on first use. Bytes outside the alphabet map to -1, and that includes '=',
        // so padding in the wrong place is refused without a test of its own.
        static const auto values = [] {
            std::array<qint8, 256> table;
            table.fill(-1);
            const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int i = 0; i < 64; ++i)
                table[uchar(alphabet[i])] = qint8(i);
            return table;
        }();
        const qsizetype size = text.size();
        // Encoded text comes in groups of four characters, padding included. Text without padding,
        // or with line breaks in it, does not pass.
        if (size % 4 != 0)
            return std::nullopt;
        // Empty text is a valid value of no bytes. It has to leave here, because the lines below
        // look at the last characters and at a final group.
        if (size == 0)
            return QByteArray("");
        const auto *in = reinterpret_cast<const uchar *>(text.constData());
        // Gives 0, 1 or 2, the number of bytes missing from the last group. Reading in[size - 2]
        // is within bounds because size is at least 4 here.
        const qsizetype padding = in[size - 1] != '=' ? 0 : in[size - 2] != '=' ? 1 : 2;
        // The exact size is known beforehand, so the buffer is allocated once: 8 characters with
        // one '=' give 8 / 4 * 3 - 1 = 5 bytes. It starts uninitialized, so each byte has to be
        // written below before it is returned.
        QByteArray bytes(size / 4 * 3 - padding, Qt::Uninitialized);
        auto *out = reinterpret_cast<uchar *>(bytes.data());
        // Joins four 6-bit values into 24 bits. A single -1 makes the OR of the four negative, so
        // one test covers all of them and no negative number is shifted. In the last group the
        // padded places count as zero.
        const auto group = [&](qsizetype i, bool last) {
            const int a = values[in[i]];
            const int b = values[in[i + 1]];
            const int c = last && padding == 2 ? 0 : values[in[i + 2]];
            const int d = last && padding >= 1 ? 0 : values[in[i + 3]];
            return (a | b | c | d) < 0 ? -1 : qint32(a << 18 | b << 12 | c << 6 | d);
        };
        // Stops before the last group, the one place where padding is allowed. Keeping it out of
        // the loop spares the long run of full groups the padding cases.
        for (qsizetype i = 0; i < size - 4; i += 4) {
            const qint32 bits = group(i, false);
            if (bits < 0)
                return std::nullopt;
            out[0] = uchar(bits >> 16);
            out[1] = uchar(bits >> 8);
            out[2] = uchar(bits);
            out += 3;
        }
        // For "TWE=" the values are 19, 22, 4 and a zero for the padding, which give 0x4D6100.
        // With a padding of 1, the bytes 0x4D and 0x61 are stored and the last one is left out.
        const qint32 bits = group(size - 4, true);
        if (bits < 0)
            return std::nullopt;
        *out++ = uchar(bits >> 16);
        if (padding < 2)
            *out++ = uchar(bits >> 8);
        if (padding < 1)
            *out = uchar(bits);
        return bytes;
    }

    static std::optional<QUuid> uuidFromText(const QByteArray &text)
    {
        // The form is checked in full before Qt converts it, because QUuid::fromString reports bad
        // text as a null UUID, which could not be told from text that really spells one, and
        // because it also accepts other notations such as braces.
        if (text.size() != 36)
            return std::nullopt;
        for (qsizetype i = 0; i < 36; ++i) {
            const char c = text[i];
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            // Hyphens must stand at 8, 13, 18 and 23 and hex digits, in either case, everywhere
            // else.
            if (hyphen ? c != '-' : !hex)
                return std::nullopt;
        }
        return QUuid::fromString(QLatin1String(text));
    }

    JsonStreamReader &m_json;
    BackupError *m_error;
    const BackupData::Visitor &m_visitor;
    // One count for the whole document: books, loans, people and borrowed books all add to it, so
    // many loans under a single book meet the same limit as many books.
    qsizetype m_records = 0;
};

// Required members are first read into optionals, since the plain fields of LoanBackup could not
// show that a key was missing. Optional members go straight into loan, which may therefore be
// partly filled when this returns false; callers drop it then.
bool readLoan(Decoder &in, const QString &location, BackupData::LoanBackup &loan)
{
    std::optional<QString> borrowerName;
    std::optional<QDateTime> checkoutDate;
    const bool read = in.object(location, [&](const QString &key, const QString &at) {
        if (key == QLatin1String("borrowerName"))
            return in.text(at, borrowerName);
        if (key == QLatin1String("checkoutDate"))
            return in.date(at, checkoutDate);
        if (key == QLatin1String("reminderDate"))
            return in.date(at, loan.reminderDate);
        if (key == QLatin1String("returnDate"))
            return in.date(at, loan.returnDate);
        if (key == QLatin1String("dueDate"))
            return in.date(at, loan.dueDate);
        if (key == QLatin1String("cloudLoanID"))
            return in.uuid(at, loan.cloudLoanID);
        return in.skip(at);
    });
    // Checked after the whole object has been read, because members may come in any order. The
    // first missing one in this order is the one reported.
    if (!read || !in.require(borrowerName, location, "borrowerName") ||
        !in.require(checkoutDate, location, "checkoutDate"))
        return false;
    loan.borrowerName = std::move(*borrowerName);
    loan.checkoutDate = *checkoutDate;
    return true;
}

bool readBook(Decoder &in, const QString &location, BackupData::BookBackup &book)
{
    std::optional<QString> title;
    std::optional<qint64> quantity;
    std::optional<bool> onWishlist;
    // An optional around the list separates a missing or null "loans", which is refused, from an
    // empty array, which is a book without loans.
    std::optional<std::vector<BackupData::LoanBackup>> loans;
    const bool read = in.object(location, [&](const QString &key, const QString &at) {
        if (key == QLatin1String("title"))
            return in.text(at, title);
        if (key == QLatin1String("author"))
            return in.text(at, book.author);
        if (key == QLatin1String("genre"))
            return in.text(at, book.genre);
        if (key == QLatin1String("notes"))
            return in.text(at, book.notes);
        if (key == QLatin1String("wishlistFolder"))
            return in.text(at, book.wishlistFolder);
        if (key == QLatin1String("location"))
            return in.text(at, book.location);
        if (key == QLatin1String("storageLocation"))
            return in.text(at, book.storageLocation);
        if (key == QLatin1String("tags"))
            return in.text(at, book.tags);
        if (key == QLatin1String("quantity"))
            return in.integer(at, quantity);
        if (key == QLatin1String("onWishlist"))
            return in.flag(at, onWishlist);
        if (key == QLatin1String("coverImageData"))
            return in.bytes(at, book.coverImageData);
        if (key == QLatin1String("loans")) {
            std::vector<BackupData::LoanBackup> list;
            bool isNull = false;
            const bool ok = in.list(at, isNull, [&](const QString &element) {
                // Counted before the loan is decoded, so a document over the limit is stopped
                // before more of it is stored.
                if (!in.countRecord())
                    return false;
                BackupData::LoanBackup loan;
                if (!readLoan(in, element, loan))
                    return false;
                list.push_back(std::move(loan));
                return true;
            });
            // A null also undoes a list read earlier under the same key. After a failed list the
            // assignment does no harm, because ok is false and the book is dropped.
            if (isNull)
                loans.reset();
            else
                loans = std::move(list);
            return ok;
        }
        return in.skip(at);
    });
    if (!read || !in.require(title, location, "title") || !in.require(quantity, location, "quantity") ||
        !in.require(onWishlist, location, "onWishlist") || !in.require(loans, location, "loans"))
        return false;
    book.title = std::move(*title);
    book.quantity = *quantity;
    book.onWishlist = *onWishlist;
    book.loans = std::move(*loans);
    return true;
}

bool readPerson(Decoder &in, const QString &location, BackupData::PersonBackup &person)
{
    std::optional<QString> name;
    const bool read = in.object(location, [&](const QString &key, const QString &at) {
        if (key == QLatin1String("name"))
            return in.text(at, name);
        if (key == QLatin1String("contact"))
            return in.text(at, person.contact);
        return in.skip(at);
    });
    if (!read || !in.require(name, location, "name"))
        return false;
    person.name = std::move(*name);
    return true;
}

// quantity goes directly into the optional field, so a document without it stays distinguishable
// from one that says 1; title, ownerName and dateBorrowed must be there.
bool readBorrowed(Decoder &in, const QString &location, BackupData::BorrowedBackup &book)
{
    std::optional<QString> title;
    std::optional<QString> ownerName;
    std::optional<QDateTime> dateBorrowed;
    const bool read = in.object(location, [&](const QString &key, const QString &at) {
        if (key == QLatin1String("title"))
            return in.text(at, title);
        if (key == QLatin1String("author"))
            return in.text(at, book.author);
        if (key == QLatin1String("ownerName"))
            return in.text(at, ownerName);
        if (key == QLatin1String("dateBorrowed"))
            return in.date(at, dateBorrowed);
        if (key == QLatin1String("dateReturned"))
            return in.date(at, book.dateReturned);
        if (key == QLatin1String("quantity"))
            return in.integer(at, book.quantity);
        if (key == QLatin1String("coverImageData"))
            return in.bytes(at, book.coverImageData);
        if (key == QLatin1String("notes"))
            return in.text(at, book.notes);
        return in.skip(at);
    });
    if (!read || !in.require(title, location, "title") || !in.require(ownerName, location, "ownerName") ||
        !in.require(dateBorrowed, location, "dateBorrowed"))
        return false;
    book.title = std::move(*title);
    book.ownerName = std::move(*ownerName);
    book.dateBorrowed = *dateBorrowed;
    return true;
}

// An absent value writes no member at all instead of a null, which reads back the same way. An
// empty but present text is written and stays present. writeDate and writeBytes follow the same
// rule.
void writeText(JsonStreamWriter &json, QLatin1StringView key, const std::optional<QString> &text)
{
    if (text) {
        json.key(key);
        json.value(*text);
    }
}

void writeDate(JsonStreamWriter &json, QLatin1StringView key, const std::optional<QDateTime> &moment)
{
    if (moment) {
        json.key(key);
        json.asciiValue(BackupData::formatDate(*moment));
    }
}

void writeBytes(JsonStreamWriter &json, QLatin1StringView key, const std::optional<QByteArray> &bytes)
{
    if (bytes) {
        json.key(key);
        json.base64Value(*bytes);
    }
}

// Members go out in ascending order of their keys.
void writeLoan(JsonStreamWriter &json, const BackupData::LoanBackup &loan)
{
    json.beginObject();
    json.key(QLatin1String("borrowerName"));
    json.value(loan.borrowerName);
    // The plain date converts to a filled optional, so this required member is written even when
    // the moment is invalid; formatDate then supplies a substitute that can be read back.
    writeDate(json, QLatin1String("checkoutDate"), loan.checkoutDate);
    if (loan.cloudLoanID) {
        json.key(QLatin1String("cloudLoanID"));
        json.asciiValue(uuidText(*loan.cloudLoanID).toLatin1());
    }
    writeDate(json, QLatin1String("dueDate"), loan.dueDate);
    writeDate(json, QLatin1String("reminderDate"), loan.reminderDate);
    writeDate(json, QLatin1String("returnDate"), loan.returnDate);
    json.endObject();
}

void writeBook(JsonStreamWriter &json, const BackupData::BookBackup &book)
{
    json.beginObject();
    writeText(json, QLatin1String("author"), book.author);
    writeBytes(json, QLatin1String("coverImageData"), book.coverImageData);
    writeText(json, QLatin1String("genre"), book.genre);
    // Written even when the book has no loans, because readBook refuses a book without this key.
    json.key(QLatin1String("loans"));
    json.beginArray();
    for (const auto &loan : book.loans)
        writeLoan(json, loan);
    json.endArray();
    writeText(json, QLatin1String("location"), book.location);
    writeText(json, QLatin1String("notes"), book.notes);
    json.key(QLatin1String("onWishlist"));
    json.value(book.onWishlist);
    json.key(QLatin1String("quantity"));
    json.value(book.quantity);
    writeText(json, QLatin1String("storageLocation"), book.storageLocation);
    writeText(json, QLatin1String("tags"), book.tags);
    json.key(QLatin1String("title"));
    json.value(book.title);
    writeText(json, QLatin1String("wishlistFolder"), book.wishlistFolder);
    json.endObject();
}

void writePerson(JsonStreamWriter &json, const BackupData::PersonBackup &person)
{
    json.beginObject();
    writeText(json, QLatin1String("contact"), person.contact);
    json.key(QLatin1String("name"));
    json.value(person.name);
    json.endObject();
}

void writeBorrowed(JsonStreamWriter &json, const BackupData::BorrowedBackup &book)
{
    json.beginObject();
    writeText(json, QLatin1String("author"), book.author);
    writeBytes(json, QLatin1String("coverImageData"), book.coverImageData);
    writeDate(json, QLatin1String("dateBorrowed"), book.dateBorrowed);
    writeDate(json, QLatin1String("dateReturned"), book.dateReturned);
    writeText(json, QLatin1String("notes"), book.notes);
    json.key(QLatin1String("ownerName"));
    json.value(book.ownerName);
    // Left out when absent, not written as 1, so that a round trip keeps the difference.
    if (book.quantity) {
        json.key(QLatin1String("quantity"));
        json.value(*book.quantity);
    }
    json.key(QLatin1String("title"));
    json.value(book.title);
    json.endObject();
}

// Two digits at text[at], or -1.
int twoDigits(const QByteArray &text, qsizetype at)
{
    // Text too short is reported like a non-digit. Results run from 0 to 99, so -1 cannot be
    // mistaken for a number.
    if (at + 2 > text.size())
        return -1;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace

BackupData::Writer::Writer(JsonStreamWriter &json)
    : m_json(json)
{
}

// Moves forward to the given section, opening and closing every array on the way. If the first
// record is a person, the object opens, "books" and "borrowed" are written as empty arrays, and
// "people" is left open for it. That matters because reading requires all three keys. Going back
// is not possible, since the earlier array is already closed.
void BackupData::Writer::enter(Section section)
{
    Q_ASSERT(section >= m_section);
    if (m_section == Section::None)
        m_json.beginObject();
    // Indexed by Section, so the entries must follow the order of that enum; the null stands for
    // None and is not used as a key.
    static const char *const keys[] = {nullptr, "books", "borrowed", "people"};
    while (m_section < section) {
        if (m_section != Section::None)
            m_json.endArray();
        m_section = Section(int(m_section) + 1);
        // Done closes the last array but opens none, and keys has no entry for it, so the loop
        // must leave before the lookup.
        if (m_section == Section::Done)
            break;
        m_json.key(QLatin1String(keys[int(m_section)]));
        m_json.beginArray();
    }
}

void BackupData::Writer::add(const BookBackup &book)
{
    enter(Section::Books);
    writeBook(m_json, book);
}

void BackupData::Writer::add(const BorrowedBackup &book)
{
    enter(Section::Borrowed);
    writeBorrowed(m_json, book);
}

void BackupData::Writer::add(const PersonBackup &person)
{
    enter(Section::People);
    writePerson(m_json, person);
}

void BackupData::Writer::finish()
{
    // Coming straight from None, this still writes the object with three empty arrays, so an empty
    // library gives a document that can be read.
    enter(Section::Done);
    m_json.endObject();
    m_json.flush();
}

bool BackupData::write(QIODevice &device) const
{
    JsonStreamWriter json(device);
    Writer writer(json);
    for (const auto &book : books)
        writer.add(book);
    for (const auto &book : borrowed)
        writer.add(book);
    for (const auto &person : people)
        writer.add(person);
    writer.finish();
    // Nothing is checked between records; the outcome is taken once, after finish() has flushed
    // what was still pending.
    return json.ok();
}

QByteArray BackupData::toJson() const
{
    // The complete document ends up in this array, covers included, unlike write() to a device,
    // which needs no such copy.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

bool BackupData::read(JsonStreamReader &reader, const Visitor &visitor, BackupError *error)
{
    Decoder in(reader, error, visitor);
    bool seenBooks = false;
    bool seenPeople = false;
    bool seenBorrowed = false;
    // Reads one top-level list, given by key, with readOne called for each element. A null list is
    // refused as missing.
    const auto section = [&](const QString &key, bool &seen, auto readOne) {
        // A repeated key elsewhere simply replaces the earlier value, but these records have
        // already gone to the visitor and cannot be taken back, so a second list is an error.
        if (seen)
            return in.fail(Kind::NotJson, key); // a second list of the same records
        seen = true;
        bool isNull = false;
        return in.list(key, isNull, readOne) && (!isNull || in.fail(Kind::MissingValue, key));
    };
    const bool read = in.object(QString(), [&](const QString &key, const QString &at) {
        if (key == QLatin1String("books")) {
            return section(key, seenBooks, [&](const QString &element) {
                if (!in.countRecord())
                    return false;
                // A fresh record for each element, so optional members of the previous one cannot
                // carry over. The visitor gets it once it is complete, and an unset callback means
                // the record is checked and dropped.
                BookBackup book;
                if (!readBook(in, element, book))
                    return false;
                if (visitor.book)
                    visitor.book(std::move(book));
                return true;
            });
        }
        if (key == QLatin1String("people")) {
            return section(key, seenPeople, [&](const QString &element) {
                if (!in.countRecord())
                    return false;
                PersonBackup person;
                if (!readPerson(in, element, person))
                    return false;
                if (visitor.person)
                    visitor.person(std::move(person));
                return true;
            });
        }
        if (key == QLatin1String("borrowed")) {
            return section(key, seenBorrowed, [&](const QString &element) {
                if (!in.countRecord())
                    return false;
                BorrowedBackup book;
                if (!readBorrowed(in, element, book))
                    return false;
                if (visitor.borrowed)
                    visitor.borrowed(std::move(book));
                return true;
            });
        }
        return in.skip(at);
    });
    if (!read)
        return false;
    // Checked at the end because the lists may come in any order. By now the visitor may have had
    // every record of the others, so it must not treat them as final before this returns true.
    if (!seenBooks)
        return in.fail(Kind::MissingValue, QStringLiteral("books"));
    if (!seenPeople)
        return in.fail(Kind::MissingValue, QStringLiteral("people"));
    if (!seenBorrowed)
        return in.fail(Kind::MissingValue, QStringLiteral("borrowed"));
    // The document must end after its closing brace; anything further makes the whole reading fail
    // even though all records were sound.
    return reader.atEnd() || in.failReading(QString());
}

std::optional<BackupData> BackupData::read(QIODevice &device, BackupError *error)
{
    BackupData data;
    JsonStreamReader reader(device);
    // Collects into a local BackupData that is given up when reading fails, which is how a partial
    // result is kept from the caller. proceed and maximumRecords keep their defaults.
    const Visitor collect{
        .book = [&data](BookBackup &&book) { data.books.push_back(std::move(book)); },
        .person = [&data](PersonBackup &&person) { data.people.push_back(std::move(person)); },
        .borrowed = [&data](BorrowedBackup &&book) { data.borrowed.push_back(std::move(book)); },
    };
    if (!read(reader, collect, error))
        return std::nullopt;
    return data;
}

std::optional<BackupData> BackupData::fromJson(const QByteArray &json, BackupError *error)
{
    // QBuffer needs a pointer to a non-const array. The copy shares its data with json, and since
    // the buffer is opened for reading only, the bytes are not duplicated.
    QByteArray bytes = json;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, error);
}

std::optional<BackupData::Summary> BackupData::inspect(QIODevice &device, BackupError *error, qsizetype maximumRecords)
{
    Summary summary;
    JsonStreamReader reader(device);
    // Each record is fully decoded, counted and then dropped, so the checks are those of a real
    // restore. Loans count towards maximumRecords but do not appear in the summary.
    const Visitor count{
        .book = [&summary](BookBackup &&) { ++summary.books; },
        .person = [&summary](PersonBackup &&) { ++summary.people; },
        .borrowed = [&summary](BorrowedBackup &&) { ++summary.borrowed; },
        .maximumRecords = maximumRecords,
    };
    if (!read(reader, count, error))
        return std::nullopt;
    return summary;
}

qsizetype BackupData::maximumRecords()
{
    static const qsizetype records = [] {
        qint64 memory = 0;
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
        // sysconf gives -1 for a value it cannot tell. One such failure makes the product negative
        // and two make it 1, and either way the minimum below is used.
        memory = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
#endif
        // With 8 GiB of memory this gives 8,388,608 records. The minimum of 250,000 takes over
        // below about 244 MiB.
        return std::max(leastMaximumRecords, qsizetype(memory / bytesPerRecord));
    }();
    return records;
}

QByteArray BackupData::formatDate(const QDateTime &moment)
{
    // Four-digit years only; a moment the store cannot have (invalid) goes out as the epoch.
    static const QDateTime earliest(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    static const QDateTime latest(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    QDateTime utc = moment.isValid() ? moment.toUTC() : QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // Keeps the year between 1 and 9999, so the text is 20 characters long, fits the buffer and
    // has the fixed positions parseDate expects. A later moment is written as the last second of
    // 9999.
    utc = std::clamp(utc, earliest, latest);
    const QDate date = utc.date();
    const QTime time = utc.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    return QByteArray(text);
}

std::optional<QDateTime> BackupData::parseDate(const QByteArray &text)
{
    // yyyy-MM-ddTHH:mm:ss, an optional fraction, then Z or an offset such as +02:00.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const int century = twoDigits(text, 0);
    const int yearInCentury = twoDigits(text, 2);
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    const int hour = twoDigits(text, 11);
    const int minute = twoDigits(text, 14);
    const int second = twoDigits(text, 17);
    if (century < 0 || yearInCentury < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    qsizetype at = 19;
    int milliseconds = 0;
    if (text[at] == '.') {
        const qsizetype start = ++at;
        int scale = 100;
        // Only three digits count: ".25" gives 2 * 100 + 5 * 10 = 250 milliseconds. After the
        // third digit scale is 0, so further digits are passed over and cut off, not rounded:
        // ".9999" gives 999.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            milliseconds += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start)
            return std::nullopt;
    }
    int offsetSeconds = 0;
    // The zone must end the text exactly, so trailing characters are refused, and so is a time
    // without a zone, which would not name a definite moment.
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z') && at + 1 == text.size()) {
        offsetSeconds = 0;
    } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
        const int offsetHours = twoDigits(text, at + 1);
        const int offsetMinutes = twoDigits(text, at + 4);
        if (offsetHours < 0 || offsetMinutes < 0 || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign applies to hours and minutes together: "-05:30" is -(5 * 60 + 30) * 60 = -19800
        // seconds.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (text[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(century * 100 + yearInCentury, month, day);
    const QTime time(hour, minute, second, milliseconds);
    // Digits alone do not make a date: February 30, the year 0000, hour 24 and second 60 are all
    // refused here by Qt's own checks.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The clock time is taken at its offset and then turned into UTC, so
    // "2024-05-01T11:30:00+02:00" becomes 09:30 UTC.
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

} // namespace tomekeeper
