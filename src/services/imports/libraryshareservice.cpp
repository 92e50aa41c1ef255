/*
 * Writes the user's books as a shareable text and reads such a text back. exportText puts labelled
 * header lines first, then a blank line, then one line per book; parse takes the same layout
 * apart, going through the header up to the blank line and then through the books. Both use the
 * constants below for the first line, the author separator and the lent-out marker, so changing
 * one of these makes files written earlier read differently.
 */
#include "services/imports/libraryshareservice.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"
#include "store/uuidtext.h"

#include <QStringList>

#include <algorithm>

namespace tomekeeper {

namespace {

const QString header = QStringLiteral("Quillory Library");
// The four labels have no space after the colon because parse trims a line before comparing:
// "Email: " with nothing after it arrives as "Email:" and still matches.
const QString ownerPrefix = QStringLiteral("Owner:");
const QString emailPrefix = QStringLiteral("Email:");
const QString libraryIDPrefix = QStringLiteral("Library ID:");
const QString sharedPrefix = QStringLiteral("Shared:");
const QString authorSeparator = QStringLiteral(" \u2014 ");
const QString lentOutMarker = QStringLiteral(" (lent out)");
const QString defaultOwnerName = QStringLiteral("A Friend");

// Lines split at every line break; a CR LF pair is one break, so files saved on Windows read like others.
QStringList splitLines(QStringView text)
{
    // The piece after the last break is added even when empty, so there is at least one line for
    // parse to look at: "a\r\nb\n" gives "a", "b" and "".
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!TextUtils::isLineBreak(text[i]))
            continue;
        lines.append(text.sliced(start, i - start).toString());
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.sliced(start).toString());
    return lines;
}

// The 36-character hyphenated form, in either case.
std::optional<QUuid> uuidFromText(const QString &text)
{
    // The form is checked first because QUuid::fromString also takes text in braces and answers
    // malformed text with a null identifier, whereas here such text has to count as no identifier.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphen ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

// "yyyy-MM-dd" in the Gregorian calendar, as the start of that day in the local time zone.
std::optional<QDateTime> dayFromText(const QString &text)
{
    const QStringList parts = text.split(u'-');
    if (parts.size() != 3)
        return std::nullopt;
    int values[3] = {};
    const int maxDigits[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        const QString &part = parts[i];
        // Shorter parts are accepted, so 2024-3-5 reads like 2024-03-05; the length limit also
        // keeps toInt within range.
        if (part.isEmpty() || part.size() > maxDigits[i])
            return std::nullopt;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        values[i] = part.toInt();
    }
    const QDate date(values[0], values[1], values[2]);
    if (!date.isValid())
        return std::nullopt;
    return DayCalendar::current().startOfDay(date);
}

} // namespace

QUuid LibraryShareService::myLibraryID(Preferences &preferences)
{
    return preferences.myLibraryID();
}

QString LibraryShareService::myOwnerName(const Preferences &preferences)
{
    // Falls back from the profile name to the profile's library name and then to the fixed
    // default; a blank name counts as missing.
    const QString name = TextUtils::trimmedWhitespaceAndNewlines(preferences.profileName());
    if (!name.isEmpty())
        return name;
    const QString libraryName =
        TextUtils::trimmedWhitespaceAndNewlines(preferences.profileLibraryName().value_or(QString()));
    if (!libraryName.isEmpty())
        return libraryName;
    return defaultOwnerName;
}

QString LibraryShareService::exportText(const std::vector<Book *> &books, Preferences &preferences)
{
    const QString email = TextUtils::trimmedWhitespaceAndNewlines(preferences.profileEmail().value_or(QString()));
    const DayCalendar &calendar = DayCalendar::current();

    QStringList lines;
    lines.append(header);
    lines.append(QStringLiteral("Owner: ") + myOwnerName(preferences));
    // A blank e-mail gets no line at all, so that parse leaves the address absent rather than
    // empty.
    if (!email.isEmpty())
        lines.append(QStringLiteral("Email: ") + email);
    lines.append(QStringLiteral("Library ID: ") + uuidText(myLibraryID(preferences)));
    lines.append(QStringLiteral("Shared: ") +
                 calendar.localDate(calendar.now()).toString(QStringLiteral("yyyy-MM-dd")));
    // This blank line ends the header for parse; without it the books would be taken for header
    // lines and the text refused.
    lines.append(QString());

    std::vector<const Book *> sorted(books.begin(), books.end());
    // Stable, so books whose titles compare equal stay in the order they were given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Book *a, const Book *b) {
        return TextUtils::localizedCaseInsensitiveCompare(a->title(), b->title()) < 0;
    });
    for (const Book *book : sorted) {
        QString line = book->title();
        if (book->author() && !book->author()->isEmpty())
            line += authorSeparator + *book->author();
        if (book->freeCopies() <= 0)
            line += lentOutMarker;
        lines.append(line);
    }
    return lines.join(u'\n') + u'\n';
}

std::vector<ParsedBookEntry> LibraryShareService::ParsedLibrary::bookEntries() const
{
    std::vector<ParsedBookEntry> entries;
    entries.reserve(books.size());
    // Availability is dropped, as a ParsedBookEntry has no place for it.
    for (const BookEntry &book : books)
        entries.push_back({book.title, ParsedBookEntry::normalizedAuthor(book.author)});
    return entries;
}

std::optional<LibraryShareService::ParsedLibrary> LibraryShareService::parse(const QString &text, ParseError *error)
{
    // The error is set only on failure; after a successful parse the caller's variable is
    // untouched.
    const auto notALibraryFile = [error]() -> std::optional<ParsedLibrary> {
        if (error)
            *error = ParseError::NotALibraryFile;
        return std::nullopt;
    };
    QStringView body(text);
    // Left in place, the mark would stick to the first line, which must equal the header.
    if (body.startsWith(QChar(0xFEFF)))
        body = body.sliced(1);
    const QStringList lines = splitLines(body);
    if (TextUtils::trimmedSpacesAndTabs(lines.first()) != header)
        return notALibraryFile();

    ParsedLibrary library;
    library.ownerName = defaultOwnerName;
    library.exportDate = DayCalendar::current().now();
    std::optional<QUuid> libraryID;

    qsizetype index = 1;
    bool headerClosed = false;
    // Lines with an unknown label are passed over, and when a label is repeated its last line
    // wins.
    for (; index < lines.size(); ++index) {
        const QString line = TextUtils::trimmedSpacesAndTabs(lines[index]);
        if (line.isEmpty()) {
            headerClosed = true;
            ++index;
            break;
        }
        const auto valueAfter = [&line](const QString &prefix) {
            return TextUtils::trimmedSpacesAndTabs(line.sliced(prefix.size()));
        };
        if (line.startsWith(ownerPrefix)) {
            library.ownerName = valueAfter(ownerPrefix);
        } else if (line.startsWith(emailPrefix)) {
            library.ownerEmail = valueAfter(emailPrefix);
        } else if (line.startsWith(libraryIDPrefix)) {
            libraryID = uuidFromText(valueAfter(libraryIDPrefix));
        } else if (line.startsWith(sharedPrefix)) {
            library.exportDate = dayFromText(valueAfter(sharedPrefix)).value_or(DayCalendar::current().now());
        }
    }
    if (!headerClosed)
        return notALibraryFile();

    for (; index < lines.size(); ++index) {
        QString line = TextUtils::trimmedSpacesAndTabs(lines[index]);
        if (line.isEmpty())
            continue;
        ParsedLibrary::BookEntry entry;
        // The marker comes off before the author is split off, or it would end up in the author's
        // name: "Emma — Jane Austen (lent out)" gives the title Emma, the author Jane Austen and
        // available false.
        if (line.endsWith(lentOutMarker)) {
            line = TextUtils::trimmedSpacesAndTabs(line.chopped(lentOutMarker.size()));
            entry.available = false;
        }
        // The first separator decides: "A — B — C" gives the title A and the author "B — C".
        const qsizetype separator = line.indexOf(authorSeparator);
        if (separator >= 0) {
            entry.title = TextUtils::trimmedSpacesAndTabs(line.first(separator));
            const QString author = TextUtils::trimmedSpacesAndTabs(line.sliced(separator + authorSeparator.size()));
            if (!author.isEmpty())
                entry.author = author;
        } else {
            entry.title = line;
        }
        if (!entry.title.isEmpty())
            library.books.push_back(std::move(entry));
    }
    if (library.books.empty())
        return notALibraryFile();
    // Reading a file without a usable identifier twice therefore gives two different ones.
    library.libraryID = libraryID.value_or(QUuid::createUuid());
    return library;
}

} // namespace tomekeeper
