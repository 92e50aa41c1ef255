#include "services/imports/documentimportservice.h"

#include "models/textutils.h"
#include "platform/files/ziparchive.h"
#include "services/imports/sharedstringsparser.h"
#include "services/imports/worksheetparser.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tomekeeper {

namespace {

// Parts of a Word or Excel package are far smaller than this; a larger one is an archive bomb.
constexpr qint64 maxDocumentPartSize = qint64(128) << 20;
constexpr qint64 maxTextFileSize = qint64(64) << 20;

// Whether a grapheme boundary surely lies between two adjacent UTF-16 units: neither is a mark, joiner,
// surrogate or Hangul jamo, nor any character that clings to a neighbour, and they are not CR LF.
bool standsAlone(char16_t c)
{
    if (c < 0x300)
        return true;
    switch (QChar::category(char32_t(c))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool isSureBoundary(char16_t before, char16_t after)
{
    return standsAlone(before) && standsAlone(after) && !(before == u'\r' && after == u'\n');
}

// Lengths in UTF-16 units of the first and last user-perceived characters of a non-empty text. Below
// U+0300 nothing joins two characters except CR LF, which spares the boundary finder for most text. The
// finder reads only the few characters around the end it looks at, so long runs cost no more than short ones.
qsizetype firstCharacterLength(QStringView text)
{
    if (text.size() < 2)
        return text.size();
    if (text[0].unicode() < 0x300 && text[1].unicode() < 0x300 && !(text[0] == u'\r' && text[1] == u'\n'))
        return 1;
    // A boundary before the end of a prefix is one of the whole text; only the prefix's end may be false.
    for (qsizetype window = 64;; window *= 2) {
        const qsizetype length = std::min(window, text.size());
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), length);
        const qsizetype next = finder.toNextBoundary();
        if (length == text.size())
            return next > 0 ? next : text.size();
        if (next > 0 && next < length)
            return next;
    }
}

qsizetype lastCharacterLength(QStringView text)
{
    const qsizetype n = text.size();
    if (n < 2)
        return n;
    if (text[n - 1].unicode() < 0x300 && text[n - 2].unicode() < 0x300 &&
        !(text[n - 2] == u'\r' && text[n - 1] == u'\n'))
        return 1;
    // Segmenting from a sure boundary gives the same boundaries after it as segmenting the whole text.
    qsizetype start = n - 1;
    while (start > 0 && !isSureBoundary(text[start - 1].unicode(), text[start].unicode()))
        --start;
    const QStringView tail = text.sliced(start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail.data(), tail.size());
    finder.toEnd();
    const qsizetype previous = finder.toPreviousBoundary();
    return previous >= 0 ? tail.size() - previous : n;
}

bool hasAtLeastTwoCharacters(QStringView text)
{
    return !text.isEmpty() && firstCharacterLength(text) < text.size();
}

// The first or last character when it is a single UTF-16 unit, else 0.
char16_t firstCharacter(QStringView text)
{
    return !text.isEmpty() && firstCharacterLength(text) == 1 ? text[0].unicode() : 0;
}

char16_t lastCharacter(QStringView text)
{
    return !text.isEmpty() && lastCharacterLength(text) == 1 ? text.back().unicode() : 0;
}

bool isOneOf(char16_t c, std::u16string_view set)
{
    return c != 0 && set.find(c) != std::u16string_view::npos;
}

constexpr std::u16string_view listMarkers = u"\u2022\u25E6\u2023\u25AA-*";
constexpr std::u16string_view authorLeadingPunctuation = u"-\u2014\u2013,:;";
constexpr std::u16string_view trailingRunPunctuation = u"()[]-\u2013\u2014,:;.";
constexpr std::u16string_view trailingTitlePunctuation = u"()[]-\u2013\u2014,:;";

// Whitespace as regular expressions know it: tab, LF, FF, CR and every Unicode separator.
bool isPatternSpace(char16_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r')
        return true;
    const auto category = QChar::category(char32_t(c));
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Length of a leading "1." / "12)" / "3:" / "4-" followed by whitespace, else 0.
qsizetype numberingLength(QStringView text)
{
    qsizetype i = 0;
    int digits = 0;
    while (i < text.size()) {
        const char32_t c = TextUtils::codePointAt(text, i);
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            break;
        i += QChar::requiresSurrogates(c) ? 2 : 1;
        ++digits;
    }
    if (digits < 1 || digits > 3 || i >= text.size() || !isOneOf(text[i].unicode(), u".):-"))
        return 0;
    const qsizetype afterMark = ++i;
    while (i < text.size() && isPatternSpace(text[i].unicode()))
        ++i;
    return i > afterMark ? i : 0;
}

QStringList wordsAtSpaces(const QString &text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

bool isStopWord(const QString &lowered)
{
    static const QStringList stopWords = {
        QStringLiteral("the"), QStringLiteral("of"), QStringLiteral("or"), QStringLiteral("a"),
        QStringLiteral("an"),  QStringLiteral("in"), QStringLiteral("on"), QStringLiteral("to"),
        QStringLiteral("for"), QStringLiteral("at"), QStringLiteral("by"),
    };
    return stopWords.contains(lowered);
}

QString joinedText(const DocxParagraphParser::Paragraph &runs, size_t count)
{
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += runs[i].text;
    return text;
}

bool consistsOf(QStringView text, std::u16string_view set)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = firstCharacterLength(text.sliced(i));
        if (length != 1 || !isOneOf(text[i].unicode(), set))
            return false;
        i += length;
    }
    return true;
}

// The file name's extension, lower-cased; a name that only starts with a dot has none.
QString extensionOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

std::optional<QByteArray> readPart(const ZipArchive &archive, const QString &name)
{
    QByteArray bytes;
    if (archive.read(name, bytes) != ZipArchive::Error::None)
        return std::nullopt;
    return bytes;
}

// Reads the workbook's first sheet: sheet1.xml, or else the first sheet part in path order.
bool parseSheet(const ZipArchive &archive, WorksheetParser &parser)
{
    QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!archive.contains(sheet)) {
        QStringList sheets;
        for (const QString &name : archive.entryNames()) {
            if (name.startsWith(QLatin1String("xl/worksheets/sheet")) && name.endsWith(QLatin1String(".xml")))
                sheets.append(name);
        }
        if (sheets.isEmpty())
            return false;
        sheet = *std::min_element(sheets.cbegin(), sheets.cend());
    }
    const auto xml = readPart(archive, sheet);
    return xml && parser.parse(*xml);
}

ZipArchive::Limits documentLimits()
{
    ZipArchive::Limits limits;
    limits.maxEntrySize = maxDocumentPartSize;
    return limits;
}

} // namespace

std::optional<std::vector<ParsedBookEntry>> DocumentImportService::extractBookEntries(const QString &path,
                                                                                      DocumentImportError *error)
{
    const auto fail = [error](DocumentImportError reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    const QString extension = extensionOf(path);
    std::optional<std::vector<ParsedBookEntry>> entries;
    if (extension == QLatin1String("docx") || extension == QLatin1String("xlsx")) {
        const auto archive = ZipArchive::open(path, nullptr, documentLimits());
        if (archive)
            entries = extension == QLatin1String("docx") ? parseDocx(*archive) : parseXlsx(*archive);
        if (!entries)
            return fail(DocumentImportError::Unreadable);
    } else if (extension == QLatin1String("txt")) {
        DocumentImportError readError = DocumentImportError::TextFileUnreadable;
        const auto text = readTextFile(path, &readError);
        if (!text)
            return fail(readError);
        entries = parseText(*text);
    } else {
        return fail(DocumentImportError::UnsupportedFormat);
    }
    if (entries->empty())
        return fail(DocumentImportError::Empty);
    return entries;
}

std::optional<std::vector<ParsedBookEntry>> DocumentImportService::parseDocx(const ZipArchive &archive)
{
    const auto xml = readPart(archive, QStringLiteral("word/document.xml"));
    if (!xml)
        return std::nullopt;
    std::vector<ParsedBookEntry> entries;
    DocxParagraphParser parser;
    parser.setParagraphConsumer(
        [&entries](DocxParagraphParser::Paragraph &&runs) { addEntriesFromParagraph(runs, entries); });
    if (!parser.parse(*xml))
        return std::nullopt;
    return entries;
}

std::optional<std::vector<ParsedBookEntry>> DocumentImportService::parseXlsx(const ZipArchive &archive)
{
    // A damaged or missing table is no failure: cells keep the index text they hold. A table refused for its
    // size, its document type or an encoding it cannot be read in is, as the sheet would be: its cells would
    // show index numbers as titles. The table is parsed on another thread while this one inflates and parses
    // the sheet, and the sheet's shared-string cells get their texts once both are read; only this thread
    // reads the archive.
    QFuture<std::optional<QStringList>> sharedStrings = QtFuture::makeReadyFuture(std::optional(QStringList()));
    const QString sharedStringsPath = QStringLiteral("xl/sharedStrings.xml");
    if (archive.contains(sharedStringsPath)) {
        QByteArray bytes;
        if (archive.read(sharedStringsPath, bytes) == ZipArchive::Error::TooLarge)
            return std::nullopt;
        sharedStrings = QtConcurrent::run([bytes = std::move(bytes)]() -> std::optional<QStringList> {
            SharedStringsParser parser;
            bool refused = false;
            parser.parse(bytes, &refused);
            if (refused)
                return std::nullopt;
            return parser.strings();
        });
    }
    WorksheetParser parser;
    const bool sheetRead = parseSheet(archive, parser);
    const std::optional<QStringList> table = sharedStrings.result();
    if (!table || !sheetRead)
        return std::nullopt;
    parser.resolveSharedStrings(*table);
    return entriesFromRows(parser.rows());
}

std::vector<ParsedBookEntry> DocumentImportService::entriesFromRows(const std::vector<WorksheetParser::Row> &rows)
{
    auto row = rows.cbegin();
    if (row != rows.cend()) {
        const QString header = TextUtils::trimmedWhitespaceAndNewlines(row->a.value_or(QString())).toLower();
        if (header == QLatin1String("title") || header == QLatin1String("book") ||
            header == QLatin1String("book title") || header == QLatin1String("name"))
            ++row;
    }
    std::vector<ParsedBookEntry> entries;
    for (; row != rows.cend(); ++row) {
        if (!row->a)
            continue;
        const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(*row->a);
        if (trimmed.isEmpty())
            continue;
        const QString title = stripLeadingListMarker(trimmed);
        if (title.isEmpty())
            continue;
        if (row->b && !TextUtils::trimmedWhitespaceAndNewlines(*row->b).isEmpty())
            entries.push_back({title, ParsedBookEntry::normalizedAuthor(row->b)});
        else
            entries.push_back(splitTitleAndAuthor(title));
    }
    return entries;
}

std::optional<QString> DocumentImportService::readTextFile(const QString &path, DocumentImportError *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxTextFileSize) {
        if (error)
            *error = DocumentImportError::TextFileUnreadable;
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = DocumentImportError::TextFileUnreadable;
        return std::nullopt;
    }
    auto text = TextUtils::decodeUtf8Strict(bytes);
    if (!text && error)
        *error = DocumentImportError::TextFileNotUtf8;
    return text;
}

std::vector<ParsedBookEntry> DocumentImportService::parseText(const QString &text)
{
    // Every line break ends a line by itself; the empty pieces a CR LF pair leaves are skipped as blank.
    // Lines are read one at a time, so a long list is never held twice over as its lines.
    std::vector<ParsedBookEntry> entries;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (TextUtils::isLineBreak(text[i])) {
            addEntryFromLine(text.mid(start, i - start), entries);
            start = i + 1;
        }
    }
    addEntryFromLine(text.mid(start), entries);
    return entries;
}

std::vector<ParsedBookEntry> DocumentImportService::parseGenericLines(const QStringList &lines)
{
    std::vector<ParsedBookEntry> entries;
    for (const QString &line : lines)
        addEntryFromLine(line, entries);
    return entries;
}

void DocumentImportService::addEntryFromLine(const QString &line, std::vector<ParsedBookEntry> &entries)
{
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(line);
    if (!hasAtLeastTwoCharacters(trimmed))
        return;
    const QString cleaned = stripLeadingListMarker(trimmed);
    if (!cleaned.isEmpty())
        entries.push_back(splitTitleAndAuthor(cleaned));
}

std::vector<ParsedBookEntry>
DocumentImportService::entriesFromParagraphs(const std::vector<DocxParagraphParser::Paragraph> &paragraphs)
{
    std::vector<ParsedBookEntry> entries;
    for (const auto &runs : paragraphs)
        addEntriesFromParagraph(runs, entries);
    return entries;
}

void DocumentImportService::addEntriesFromParagraph(const DocxParagraphParser::Paragraph &runs,
                                                    std::vector<ParsedBookEntry> &entries)
{
    const QString fullText = TextUtils::trimmedWhitespaceAndNewlines(joinedText(runs, runs.size()));
    if (!hasAtLeastTwoCharacters(fullText))
        return;

    // Trailing italic runs are the author; blank runs and runs of punctuation between them drop out.
    QString authorText;
    size_t kept = runs.size();
    while (kept > 0) {
        const auto &run = runs[kept - 1];
        const QString trimmedRun = TextUtils::trimmedWhitespaceAndNewlines(run.text);
        if (!trimmedRun.isEmpty() && !run.isItalic && !consistsOf(trimmedRun, trailingRunPunctuation))
            break;
        if (!trimmedRun.isEmpty() && run.isItalic)
            authorText.prepend(run.text);
        --kept;
    }
    const QString joinedTitle = joinedText(runs, kept);
    QStringView titleView = TextUtils::trimmedWhitespaceAndNewlines(QStringView(joinedTitle));
    while (isOneOf(lastCharacter(titleView), trailingTitlePunctuation))
        titleView = TextUtils::trimmedWhitespaceAndNewlines(titleView.chopped(1));
    const QString titleText = titleView.toString();
    const QString author = cleanTrailingAuthor(authorText);

    if (!titleText.isEmpty() && !author.isEmpty()) {
        const QString title = stripLeadingListMarker(titleText);
        if (!title.isEmpty()) {
            entries.push_back({title, ParsedBookEntry::normalizedAuthor(author)});
            return;
        }
    } else if (titleText.isEmpty() && !author.isEmpty()) {
        // A paragraph in italics only names the author of the entry before it, when that has none.
        if (entries.empty() || entries.back().author)
            entries.push_back({TextUtils::trimmedWhitespaceAndNewlines(authorText), std::nullopt});
        else
            entries.back().author = ParsedBookEntry::normalizedAuthor(author);
        return;
    }
    const QString cleaned = stripLeadingListMarker(fullText);
    if (!cleaned.isEmpty())
        entries.push_back(splitTitleAndAuthor(cleaned));
}

QString DocumentImportService::stripLeadingListMarker(const QString &text)
{
    QString result = text;
    if (isOneOf(firstCharacter(result), listMarkers))
        result = TextUtils::trimmedSpacesAndTabs(result.sliced(1));
    if (const qsizetype numbering = numberingLength(result))
        result.remove(0, numbering);
    return TextUtils::trimmedSpacesAndTabs(result);
}

ParsedBookEntry DocumentImportService::splitTitleAndAuthor(const QString &line)
{
    static const QString separators[] = {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" - ")};
    for (const QString &separator : separators) {
        const qsizetype at = line.indexOf(separator);
        if (at < 0)
            continue;
        QString title = TextUtils::trimmedSpacesAndTabs(line.first(at));
        if (!title.isEmpty())
            return {title, ParsedBookEntry::normalizedAuthor(TextUtils::trimmedSpacesAndTabs(line.sliced(at + 3)))};
    }
    const qsizetype by = line.indexOf(QLatin1String(" by "), 0, Qt::CaseInsensitive);
    if (by >= 0) {
        QString title = TextUtils::trimmedSpacesAndTabs(line.first(by));
        const QString author = TextUtils::trimmedSpacesAndTabs(line.sliced(by + 4));
        if (!title.isEmpty() && !author.isEmpty())
            return {title, ParsedBookEntry::normalizedAuthor(author)};
    }
    if (auto entry = splitTrailingParenAuthor(line))
        return *entry;
    if (auto entry = splitTrailingCommaAuthor(line))
        return *entry;
    return {line, std::nullopt};
}

std::optional<ParsedBookEntry> DocumentImportService::splitTrailingParenAuthor(const QString &line)
{
    const QString trimmed = TextUtils::trimmedSpacesAndTabs(line);
    if (lastCharacter(trimmed) != u')')
        return std::nullopt;
    const qsizetype open = trimmed.lastIndexOf(u'(');
    if (open < 0)
        return std::nullopt;
    QString title = TextUtils::trimmedSpacesAndTabs(trimmed.first(open));
    const QString author = TextUtils::trimmedSpacesAndTabs(trimmed.sliced(open + 1, trimmed.size() - open - 2));
    if (title.isEmpty() || author.isEmpty())
        return std::nullopt;
    return ParsedBookEntry{title, ParsedBookEntry::normalizedAuthor(author)};
}

std::optional<ParsedBookEntry> DocumentImportService::splitTrailingCommaAuthor(const QString &line)
{
    const qsizetype comma = line.lastIndexOf(u',');
    if (comma < 0)
        return std::nullopt;
    QString title = TextUtils::trimmedSpacesAndTabs(line.first(comma));
    const QString author = TextUtils::trimmedSpacesAndTabs(line.sliced(comma + 1));
    if (title.isEmpty() || author.isEmpty())
        return std::nullopt;
    const QStringList authorWords = wordsAtSpaces(author);
    if (authorWords.isEmpty() || authorWords.size() > 6)
        return std::nullopt;
    bool joinsNames = false;
    for (const QString &word : authorWords) {
        const QString lowered = word.toLower();
        if (isStopWord(lowered))
            return std::nullopt;
        if (word == QLatin1String("&") || lowered == QLatin1String("and"))
            joinsNames = true;
    }
    // "Eats, Shoots and Leaves": a one-word title before a list of words joined by "and" is one title.
    if (joinsNames && wordsAtSpaces(title).size() == 1)
        return std::nullopt;
    return ParsedBookEntry{title, ParsedBookEntry::normalizedAuthor(author)};
}

QString DocumentImportService::cleanTrailingAuthor(const QString &text)
{
    QString result = TextUtils::trimmedWhitespaceAndNewlines(text);
    if (result.isEmpty())
        return result;
    if (hasAtLeastTwoCharacters(result)) {
        const char16_t first = firstCharacter(result);
        const char16_t last = lastCharacter(result);
        if ((first == u'(' && last == u')') || (first == u'[' && last == u']'))
            result = TextUtils::trimmedWhitespaceAndNewlines(result.sliced(1, result.size() - 2));
    }
    if (result.size() > 2 && QStringView(result).first(2).compare(QLatin1String("by"), Qt::CaseInsensitive) == 0 &&
        isPatternSpace(result[2].unicode())) {
        qsizetype end = 3;
        while (end < result.size() && isPatternSpace(result[end].unicode()))
            ++end;
        result.remove(0, end);
    }
    QStringView rest(result);
    while (isOneOf(firstCharacter(rest), authorLeadingPunctuation))
        rest = TextUtils::trimmedWhitespaceAndNewlines(rest.sliced(1));
    return rest.toString();
}

} // namespace tomekeeper
