/*
 * Builds small Word, Excel and text inputs in memory, or takes them from the fixtures folder, and
 * checks which book entries the import makes of them. The helpers nest like the formats do: runs
 * go into paragraphs and a document, cells into rows and a worksheet, and either result is fed
 * straight to a parser or packed as a zip part. Most tests come as a pair, where the method ending
 * in _data fills a table and its namesake runs once per row. Results are flattened to lines of
 * title and author, so one string list states the expected outcome. The later tests go through
 * whole archives and files, where size caps, encodings and error codes come into play.
 */
#include "platform/files/ziparchive.h"
#include "services/imports/documentimportservice.h"
#include "services/imports/sharedstringsparser.h"
#include "services/imports/worksheetparser.h"
#include "services/imports/xmleventparser.h"
#include "support/zipfixturewriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <iconv.h>

using namespace tomekeeper;

namespace {

// TK_FIXTURES_DIR must be defined by the build as a string literal, since it is joined to the
// slash at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(TK_FIXTURES_DIR "/") + name;
}

// Gives one line per entry, such as "Emma / Jane Austen", or the bare title when there is no
// author. An author that is present but empty would still show as "Emma / ", so the comparison
// tells the two apart.
QStringList shown(const std::vector<ParsedBookEntry> &entries)
{
    QStringList lines;
    for (const auto &entry : entries)
        lines.append(entry.author ? entry.title + QStringLiteral(" / ") + *entry.author : entry.title);
    return lines;
}

// One run with the given run properties, italic by default; tests pass other properties to switch
// italics off. The text goes in unescaped, so it must already be valid XML. Both values are filled
// in by a single arg call, so a percent sign in the first is not taken for a placeholder.
QString italic(const QString &text, const QString &properties = QStringLiteral("<w:i/>"))
{
    return QStringLiteral("<w:r><w:rPr>%1</w:rPr><w:t xml:space=\"preserve\">%2</w:t></w:r>").arg(properties, text);
}

// The space attribute keeps the blank at the end of a run such as "Emma ", which separates it from
// the next run's text.
QString plain(const QString &text)
{
    return QStringLiteral("<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>").arg(text);
}

QString paragraph(const QString &runs)
{
    return QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>");
}

// Declares just the w prefix. Bodies using x or no prefix at all are put in the same frame, and
// the parser is expected to cope with them.
QByteArray wordDocument(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body>%1</w:body></w:document>")
        .arg(body)
        .toUtf8();
}

QByteArray worksheet(const QString &rows)
{
    return QStringLiteral("<worksheet><sheetData>%1</sheetData></worksheet>").arg(rows).toUtf8();
}

// With type "s" the value is an index into the shared strings: cell("A1", "0", "s") gives <c
// r="A1" t="s"><v>0</v></c>. Without a type the attribute is left out and the value stands for
// itself.
QString cell(const QString &reference, const QString &value, const QString &type = QString())
{
    const QString typeAttribute = type.isEmpty() ? QString() : QStringLiteral(" t=\"%1\"").arg(type);
    return QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>").arg(reference, typeAttribute, value);
}

// Carries its text within the sheet, so a test using it does not depend on the shared strings.
QString inlineCell(const QString &reference, const QString &text)
{
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(reference, text);
}

QString row(const QString &cells)
{
    return QStringLiteral("<row>") + cells + QStringLiteral("</row>");
}

// True when every byte was accepted. The file is closed as the local object goes out of scope, so
// the data is flushed before a test reads the path again.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The text in another encoding, by the system's converter; empty when it lacks the encoding.
QByteArray encoded(const QString &text, const char *encoding)
{
    const QByteArray utf8 = text.toUtf8();
    const iconv_t converter = iconv_open(encoding, "UTF-8");
    if (converter == iconv_t(-1))
        return {};
    // A character takes at least one byte in UTF-8 and at most four in UTF-32, so four times the
    // size is enough, and the 16 spare bytes hold a byte order mark. "Emma" gets 32 bytes and
    // needs 20 in UTF-32 with its mark.
    QByteArray bytes(utf8.size() * 4 + 16, Qt::Uninitialized);
    // The iconv interface takes a non-const input pointer although it does not write to the text,
    // hence the cast.
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char *out = bytes.data();
    size_t outLeft = size_t(bytes.size());
    // The return value counts inexact conversions, not bytes. The output length comes from how far
    // the call has moved the out pointer.
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (converted == size_t(-1))
        return {};
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace

// Makes the enum known to the meta-type system so that it can be a column type in the
// refusesBadFiles table. It has to stand outside any namespace.
Q_DECLARE_METATYPE(DocumentImportError)

class TestDocumentImport : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a document body with the lines expected from it. The rows cover how italics
    // mark an author, which attributes switch italics off, and what happens when no usable title
    // is left.
    void wordParagraphs_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        const QString austen = QStringLiteral("Jane Austen");
        QTest::newRow("italic author") << paragraph(plain("Emma ") + italic(austen))
                                       << QStringList{"Emma / Jane Austen"};
        // Punctuation at the joint and at the end belongs to neither part: the comma after Emma
        // and the full stop after the author are both gone.
        QTest::newRow("comma and full stop dropped")
            << paragraph(plain("Emma, ") + italic(austen) + plain(".")) << QStringList{"Emma / Jane Austen"};
        QTest::newRow("by in parentheses")
            << paragraph(plain("Emma") + italic("(by Jane Austen)")) << QStringList{"Emma / Jane Austen"};
        // A wholly italic paragraph is taken as the author of the entry before it, and "Austen,
        // Jane" is turned round to "Jane Austen".
        QTest::newRow("italic paragraph names the author before it")
            << paragraph(plain("Emma")) + paragraph(italic("Austen, Jane")) << QStringList{"Emma / Jane Austen"};
        // The entry before already has an author, so the italic paragraph becomes a title of its
        // own and keeps its "Austen, Jane" order.
        QTest::newRow("italic paragraph after an entry with an author")
            << paragraph(plain("Emma \u2014 Someone")) + paragraph(italic("Austen, Jane"))
            << QStringList{"Emma / Someone", "Austen, Jane"};
        QTest::newRow("italic paragraph first") << paragraph(italic("Austen, Jane")) << QStringList{"Austen, Jane"};
        // With italics off, both runs are ordinary text. The joined line has no dash to split at,
        // so it is one title without an author.
        QTest::newRow("switched off by 0")
            << paragraph(plain("Emma ") + italic(austen, "<w:i w:val=\"0\"/>")) << QStringList{"Emma Jane Austen"};
        QTest::newRow("switched off by FALSE")
            << paragraph(plain("Emma ") + italic(austen, "<w:i w:val=\"FALSE\"/>")) << QStringList{"Emma Jane Austen"};
        QTest::newRow("on by 1") << paragraph(plain("Emma ") + italic(austen, "<w:i w:val=\"1\"/>"))
                                 << QStringList{"Emma / Jane Austen"};
        // An attribute with another name does not switch italics off, even when its value is 0.
        QTest::newRow("on by another attribute")
            << paragraph(plain("Emma ") + italic(austen, "<w:i w:other=\"0\"/>")) << QStringList{"Emma / Jane Austen"};
        QTest::newRow("bare val") << paragraph(plain("Emma ") + italic(austen, "<w:i val=\"false\"/>"))
                                  << QStringList{"Emma Jane Austen"};
        // The w:i element counts inside w:rPr; here it sits directly in the run, so the text stays
        // plain.
        QTest::newRow("italics outside run properties do not count")
            << paragraph(QStringLiteral("<w:r><w:i/><w:t>Emma Jane</w:t></w:r>")) << QStringList{"Emma Jane"};
        // The blank plain run adds nothing to the author, so the two italic runs are joined
        // without a space.
        QTest::newRow("blank run between italics")
            << paragraph(plain("Emma ") + italic("Jane") + plain(" ") + italic("Austen"))
            << QStringList{"Emma / JaneAusten"};
        QTest::newRow("numbered, no italics")
            << paragraph(plain("3. Emma \u2014 Jane Austen")) << QStringList{"Emma / Jane Austen"};
        // Nothing is left of the title once the bullet is removed. The paragraph is then read as a
        // plain line, and the italic text becomes the title.
        QTest::newRow("title of punctuation only falls back")
            << paragraph(plain("\u2022 ") + italic(austen)) << QStringList{"Jane Austen"};
        // A title needs more than one character, so "A" makes no entry, and neither does the empty
        // paragraph.
        QTest::newRow("one character skipped") << paragraph(plain("A")) + paragraph(QString()) << QStringList{};
        QTest::newRow("other prefix and no prefix")
            << QStringLiteral("<x:p><x:r><x:t>Dune</x:t></x:r></x:p><p><r><t>Emma</t></r></p>")
            << QStringList{"Dune", "Emma"};
        // The unprefixed tab and br add nothing, while w:tab gives a tab and w:br a line break.
        // Hence one tab before x and one line break before y.
        QTest::newRow("tab and break need a prefix")
            << paragraph(QStringLiteral("<w:r><w:t>Emma</w:t><w:tab/><w:t>x</w:t><tab/><br/><w:br/><w:t>y</w:t></w:r>"))
            << QStringList{"Emma\tx\ny"};
    }

    void wordParagraphs()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        DocxParagraphParser parser;
        QVERIFY(parser.parse(wordDocument(body)));
        QCOMPARE(shown(DocumentImportService::entriesFromParagraphs(parser.paragraphs())), expected);
    }

    // Shared cells refer to the five strings given in worksheetRows: 0 is "Emma — Jane Austen", 1
    // is "Austen, Jane" and 2 is "Persuasion". worksheetRowsWithTableAfterwards uses these rows
    // too, so its table must hold the same strings in the same order.
    void worksheetRows_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QStringList>("expected");
        // A header is recognised after trimming and, as the next row shows, in any case. It must
        // match as a whole: "Titles" is kept as a book.
        QTest::newRow("header skipped") << row(inlineCell("A1", " Book Title ")) + row(inlineCell("A2", "Dune"))
                                        << QStringList{"Dune"};
        QTest::newRow("NAME header") << row(inlineCell("A1", "NAME")) << QStringList{};
        QTest::newRow("not a header") << row(inlineCell("A1", "Titles")) << QStringList{"Titles"};
        QTest::newRow("split when there is no B") << row(cell("A1", "0", "s")) << QStringList{"Emma / Jane Austen"};
        // Once column B names an author, column A is not split, so the title keeps its dash and
        // its own "Jane Austen". The author from B is still turned round.
        QTest::newRow("B is the author") << row(cell("A1", "0", "s") + cell("B1", "1", "s"))
                                         << QStringList{"Emma \u2014 Jane Austen / Jane Austen"};
        QTest::newRow("blank B") << row(inlineCell("A1", "Dune") + inlineCell("B1", " ")) << QStringList{"Dune"};
        QTest::newRow("only B") << row(inlineCell("B1", "Jane Austen")) << QStringList{};
        // The table has five strings, so 7 points at nothing and the cell's own text is kept as
        // the title.
        QTest::newRow("index past the table") << row(cell("A1", "7", "s")) << QStringList{"7"};
        QTest::newRow("negative index") << row(inlineCell("A1", "Dune") + cell("B1", "-1", "s"))
                                        << QStringList{"Dune / -1"};
        // The index is read as a number, so "+2" finds the third string.
        QTest::newRow("signed index") << row(cell("A1", "+2", "s")) << QStringList{"Persuasion"};
        QTest::newRow("index that is not a number") << row(cell("A1", "x1", "s")) << QStringList{"x1"};
        QTest::newRow("number cell") << row(cell("A1", "1984")) << QStringList{"1984"};
        QTest::newRow("rich inline string")
            << row(QStringLiteral("<c r=\"A1\" t=\"inlineStr\"><is><r><t>Em</t></r><r><t>ma</t></r></is></c>"))
            << QStringList{"Emma"};
        QTest::newRow("bullet") << row(inlineCell("A1", "\u2022 Persuasion")) << QStringList{"Persuasion"};
        // Without a reference the cell's column is unknown, so its text is dropped rather than
        // guessed to be a title.
        QTest::newRow("cell without reference") << row(QStringLiteral("<c><v>Lost</v></c>")) << QStringList{};
        QTest::newRow("column AA is not A") << row(inlineCell("AA1", "Wide")) << QStringList{};
        QTest::newRow("later cell of a column wins")
            << row(inlineCell("A1", "First") + inlineCell("A1", "Second")) << QStringList{"Second"};
    }

    void worksheetRows()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, expected);
        WorksheetParser parser({QStringLiteral("Emma \u2014 Jane Austen"), QStringLiteral("Austen, Jane"),
                                QStringLiteral("Persuasion"), QStringLiteral("d"), QStringLiteral("e")});
        QVERIFY(parser.parse(worksheet(rows)));
        QCOMPARE(shown(DocumentImportService::entriesFromRows(parser.rows())), expected);
    }

    // A workbook's table is read while its sheet is, and reaches the sheet's cells afterwards: the rows
    // must be the ones the table given first makes.
    void worksheetRowsWithTableAfterwards_data()
    {
        // Must come first, because it also adds the two columns that the rows below fill.
        worksheetRows_data();
        // The number is 7, past the table, and the text must come back as "007". The parser
        // therefore has to keep the original characters while the cell waits for the table, not
        // just the number.
        QTest::newRow("index past the table written with zeros") << row(cell("A1", "007", "s")) << QStringList{"007"};
        QTest::newRow("signed index past the table") << row(cell("A1", "+9", "s")) << QStringList{"+9"};
        // The largest signed 64-bit value: it must be compared with the table's size without
        // overflowing, then shown as written.
        QTest::newRow("large index") << row(cell("A1", "9223372036854775807", "s"))
                                     << QStringList{"9223372036854775807"};
        // The text replaces the shared cell along with its waiting index. If index 2 were still
        // resolved afterwards, "Persuasion" would overwrite "Second".
        QTest::newRow("text cell after a shared one")
            << row(cell("A1", "2", "s") + inlineCell("A1", "Second")) << QStringList{"Second"};
        QTest::newRow("shared cell after a text one")
            << row(inlineCell("A1", "First") + cell("A1", "2", "s")) << QStringList{"Persuasion"};
        QTest::newRow("author from the table")
            << row(inlineCell("A1", "Emma") + cell("B1", "1", "s")) << QStringList{"Emma / Jane Austen"};
        // The inner row starts afresh, so the outer A1 and its waiting index must both be
        // forgotten. A leftover index 2 would turn the lone author into "Persuasion / Jane
        // Austen".
        QTest::newRow("row started again inside a row")
            << QStringLiteral("<row>") + cell("A1", "2", "s") + row(inlineCell("B1", "Jane Austen")) +
                   QStringLiteral("</row>")
            << QStringList{};
    }

    void worksheetRowsWithTableAfterwards()
    {
        QFETCH(QString, rows);
        QFETCH(QStringList, expected);
        const QStringList table = {QStringLiteral("Emma \u2014 Jane Austen"), QStringLiteral("Austen, Jane"),
                                   QStringLiteral("Persuasion"), QStringLiteral("d"), QStringLiteral("e")};
        // Built without a table, so shared cells keep their index until resolveSharedStrings is
        // called. That call belongs after parse and before the rows are read.
        WorksheetParser parser;
        QVERIFY(parser.parse(worksheet(rows)));
        parser.resolveSharedStrings(table);
        QCOMPARE(shown(DocumentImportService::entriesFromRows(parser.rows())), expected);
    }

    // An item's text is gathered from its t elements wherever they are nested, so "Em" and "ma"
    // form one string. An item is added when it closes, which is why the unfinished "Du" is
    // missing from the cut table.
    void sharedStrings()
    {
        SharedStringsParser whole;
        QVERIFY(
            whole.parse("<sst><si><t>Em</t><rPh><t>ma</t></rPh></si><si><r><t>Du</t></r><r><t>ne</t></r></si></sst>"));
        QCOMPARE(whole.strings(), QStringList({"Emma", "Dune"}));
        // A table cut off keeps the items read before the break.
        SharedStringsParser cut;
        QVERIFY(!cut.parse("<sst><si><t>Emma</t></si><si><t>Du"));
        QCOMPARE(cut.strings(), QStringList({"Emma"}));
    }

    void refusesDocumentTypes()
    {
        DocxParagraphParser parser;
        // The entity is properly declared, so the failure comes from the document type being
        // refused, and no paragraph may have been collected by then.
        QVERIFY(!parser.parse(
            "<!DOCTYPE d [<!ENTITY e \"Entity\">]><w:document><w:p><w:r><w:t>&e;</w:t></w:r></w:p></w:document>"));
        QVERIFY(parser.paragraphs().empty());
        QVERIFY(!parser.parse("<w:document><w:p><w:r><w:t>&undeclared;</w:t></w:r></w:p></w:document>"));
        // The same in UTF-16, which a plain byte search does not see.
        const QString utf16 =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>");
        // FF FE marks little-endian UTF-16. The units below are copied in the host's byte order,
        // so the two agree on a little-endian machine.
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
        DocxParagraphParser wide;
        QVERIFY(!wide.parse(bytes));
    }

    // Runs of punctuation far longer than any title, each read in time proportional to its length.
    void longPunctuationRuns_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("expected");
        // Long enough for repeated scanning to show: 200000 steps for each of 200000 dashes would
        // be 40 billion, against 200000 for a single pass.
        const QString dashes(200000, QChar(0x2014));
        QTest::newRow("plain run of dashes between title and author")
            << paragraph(plain("Emma") + plain(dashes) + italic("Jane Austen")) << QStringList{"Emma / Jane Austen"};
        QTest::newRow("dashes at the end of the title's run")
            << paragraph(plain("Emma" + dashes) + italic("Jane Austen")) << QStringList{"Emma / Jane Austen"};
        // No author follows the dashes, so there is nothing to split off and the title keeps the
        // whole run.
        QTest::newRow("title followed by a run of dashes")
            << paragraph(plain("Emma") + plain(dashes)) << QStringList{"Emma" + dashes};
        QTest::newRow("italic run of dashes before the author")
            << paragraph(plain("Emma") + italic(QString(1000000, u'-') + "Jane Austen"))
            << QStringList{"Emma / Jane Austen"};
    }

    void longPunctuationRuns()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, expected);
        DocxParagraphParser parser;
        QVERIFY(parser.parse(wordDocument(body)));
        QCOMPARE(shown(DocumentImportService::entriesFromParagraphs(parser.paragraphs())), expected);
    }

    void refusesElementsWithTooManyAttributes_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("refused");
        // Numbers the attributes a0, a1 and so on, so that no element fails for a repeated name.
        // The value brings its own quotes; an empty one leaves bare equals signs for use in text
        // and comments.
        const auto attributes = [](int count, const QString &value) {
            QString text;
            for (int i = 0; i < count; ++i)
                text += QStringLiteral(" a%1=%2").arg(i).arg(value);
            return text;
        };
        const int most = XmlEventParser::maxAttributesPerElement;
        // Each value is itself an equals sign, so a count that included quoted text would reach
        // twice the limit and wrongly refuse the element.
        QTest::newRow("as many as allowed") << "<w:p" + attributes(most, "\"=\"") + ">" << false;
        QTest::newRow("one more") << "<w:p" + attributes(most + 1, "'x'") + ">" << true;
        // The long element closes itself, so a fresh w:p is opened to match the closing tag that
        // the test adds to every row.
        QTest::newRow("a hundred thousand") << "<w:p" + attributes(100000, "\"\"") + "/><w:p>" << true;
        QTest::newRow("signs in comments and text do not count")
            << "<!--" + attributes(most + 1, "") + "--><w:p>" + attributes(most + 1, "") << false;
    }

    void refusesElementsWithTooManyAttributes()
    {
        QFETCH(QString, tag);
        QFETCH(bool, refused);
        const QString body = tag + plain("Emma") + QStringLiteral("</w:p>");
        // Starts as the opposite of the expected answer, so the comparison fails unless parse sets
        // it.
        bool wasRefused = !refused;
        DocxParagraphParser parser;
        QCOMPARE(XmlEventParser::parse(wordDocument(body), parser, &wasRefused), !refused);
        QCOMPARE(wasRefused, refused);
        // The same in UTF-16.
        const QString wide =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><d>") + tag + QStringLiteral("</w:p></d>");
        QByteArray bytes("\xFF\xFE");
        bytes.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
        DocxParagraphParser wideParser;
        QCOMPARE(XmlEventParser::parse(bytes, wideParser, &wasRefused), !refused);
        QCOMPARE(wasRefused, refused);
    }

    // A shared-strings table that is refused fails the workbook, as a refused sheet does; one that is only
    // damaged does not.
    void refusedSharedStringsFailTheWorkbook_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<qint64>("maxEntrySize");
        QTest::addColumn<QStringList>("expected");
        const QByteArray table = "<sst><si><t>Emma</t></si></sst>";
        QTest::newRow("readable") << table << qint64(1000) << QStringList{"Emma"};
        // The first 20 bytes end just after </t>, before the item closes. The table is therefore
        // empty, index 0 is past its end, and the cell shows its own "0".
        QTest::newRow("cut off") << table.left(20) << qint64(1000) << QStringList{"0"};
        QTest::newRow("document type") << "<!DOCTYPE sst>" + table << qint64(1000) << QStringList{};
        // The table's 31 bytes and 2000 blanks exceed the cap of 1000, though its XML is well
        // formed. The small sheet stays below the cap, so the table alone is at fault.
        QTest::newRow("larger than the cap") << table + QByteArray(2000, ' ') << qint64(1000) << QStringList{};
        QByteArray attributes;
        // Runs up to and including the limit, which makes one attribute more than is allowed.
        for (int i = 0; i <= XmlEventParser::maxAttributesPerElement; ++i)
            attributes += " a" + QByteArray::number(i) + "=''";
        // Skips the five characters of the plain <sst> tag, which the one with attributes
        // replaces. The cap is raised to make room for the longer tag.
        QTest::newRow("too many attributes")
            << "<sst" + attributes + ">" + table.mid(5) << qint64(100000) << QStringList{};
    }

    void refusedSharedStringsFailTheWorkbook()
    {
        QFETCH(QByteArray, table);
        QFETCH(qint64, maxEntrySize);
        QFETCH(QStringList, expected);
        const QByteArray zip =
            ZipFixtureWriter()
                .add(QStringLiteral("xl/sharedStrings.xml"), table)
                .add(QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row(cell("A1", "0", "s"))))
                .bytes();
        ZipArchive::Limits limits;
        limits.maxEntrySize = maxEntrySize;
        const auto archive = ZipArchive::openData(zip, nullptr, limits);
        QVERIFY(archive);
        const auto entries = DocumentImportService::parseXlsx(*archive);
        // An empty expected list stands for a workbook that fails outright, not for one that is
        // read and holds no books.
        QCOMPARE(entries.has_value(), !expected.isEmpty());
        if (entries)
            QCOMPARE(shown(*entries), expected);
    }

    // Word and Excel parts declaring an encoding the XML reader lacks: one that can be decoded is read, any
    // other fails the file, in the workbook's table as in the document; never are index numbers read as titles.
    void declaredEncodings_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("expected"); // empty: the file cannot be read

        // The curly apostrophe is 0x92 in windows-1252 but a control character in Latin-1, so
        // decoding as Latin-1 would not give this title.
        const QString title = QStringLiteral("Caf\u00E9 \u00C9mile\u2019s");
        // Returns the same text as a shared-strings table and as a Word document, both declaring
        // the given encoding. They are still strings here; addRow turns them into bytes.
        const auto parts = [](const QString &encoding, const QString &text) {
            const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding);
            return std::pair{declaration + QStringLiteral("<sst><si><t>%1</t></si></sst>").arg(text),
                             declaration + QStringLiteral("<w:document><w:body><w:p><w:r><w:t>%1</w:t></w:r></w:p>"
                                                          "</w:body></w:document>")
                                               .arg(text)};
        };
        // The declared name and the converter's name are separate arguments, which lets a row
        // declare one encoding and be written in another.
        const auto addRow = [&](const char *name, const QString &encoding, const char *converter, const QString &text,
                                const QString &expected) {
            const auto [table, document] = parts(encoding, text);
            QTest::newRow(name) << encoded(table, converter) << encoded(document, converter) << expected;
        };
        addRow("windows-1252", "windows-1252", "WINDOWS-1252", title, title);
        // The euro sign is 0xA4 here, which Latin-1 reads as a different currency sign.
        addRow("ISO-8859-15", "ISO-8859-15", "ISO-8859-15", QStringLiteral("Prix 5\u20AC"),
               QStringLiteral("Prix 5\u20AC"));
        addRow("Shift_JIS", "Shift_JIS", "SHIFT_JIS", QStringLiteral("\u65E5\u672C\u306E\u672C"),
               QStringLiteral("\u65E5\u672C\u306E\u672C"));
        // An EBCDIC code page, so even the XML declaration is not readable as ASCII and the
        // encoding must be recognised from the first bytes.
        addRow("IBM037", "IBM037", "IBM037", QStringLiteral("Emma at the Sea"), QStringLiteral("Emma at the Sea"));
        addRow("UTF-32 with a byte order mark", "UTF-32", "UTF-32", title, title);
        // Without a mark the byte order shows in the opening bracket: 3C 00 00 00 here and 00 00
        // 00 3C in the big-endian row.
        addRow("UTF-32LE without one", "UTF-32LE", "UTF-32LE", title, title);
        addRow("UTF-32BE without one", "UTF-32BE", "UTF-32BE", title, title);
        addRow("lower-case UTF-8", "utf-8", "UTF-8", title, title);
        // The bytes are plain ASCII and could be guessed, but an unknown name must fail the file.
        addRow("an unknown name", "x-quillory-unknown", "UTF-8", QStringLiteral("Emma"), QString());
        addRow("UTF-16 bytes declaring windows-1252", "windows-1252", "UTF-16", QStringLiteral("Emma"), QString());
        // 0x81 is no character in windows-1252.
        const auto [table, document] = parts(QStringLiteral("windows-1252"), QStringLiteral("Emma"));
        // The parts are pure ASCII, so Latin-1 gives their exact bytes before 0x81 is put in. The
        // hex escape ends at 81 because m is not a hex digit.
        QTest::newRow("a byte outside the declared encoding")
            << QByteArray(table.toLatin1()).replace("Emma", "Em\x81ma")
            << QByteArray(document.toLatin1()).replace("Emma", "Em\x81ma") << QString();
    }

    void declaredEncodings()
    {
        QFETCH(QByteArray, table);
        QFETCH(QByteArray, document);
        QFETCH(QString, expected);
        // Empty bytes mean that the system's converter lacks the encoding. The row then fails
        // here, instead of an empty part passing for one that was rightly refused.
        QVERIFY(!table.isEmpty() && !document.isEmpty());
        const QStringList titles = expected.isEmpty() ? QStringList() : QStringList{expected};

        const QByteArray workbook =
            ZipFixtureWriter()
                .add(QStringLiteral("xl/sharedStrings.xml"), table)
                .add(QStringLiteral("xl/worksheets/sheet1.xml"), worksheet(row(cell("A1", "0", "s"))))
                .bytes();
        const auto excel = ZipArchive::openData(workbook, nullptr);
        QVERIFY(excel);
        const auto rows = DocumentImportService::parseXlsx(*excel);
        // A file that cannot be read is compared as an empty list, which is what titles holds when
        // nothing is expected.
        QCOMPARE(rows ? shown(*rows) : QStringList(), titles);

        const auto word = ZipArchive::openData(
            ZipFixtureWriter().add(QStringLiteral("word/document.xml"), document).bytes(), nullptr);
        QVERIFY(word);
        const auto paragraphs = DocumentImportService::parseDocx(*word);
        QCOMPARE(paragraphs ? shown(*paragraphs) : QStringList(), titles);
    }

    void readsFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("word") << QStringLiteral("books.docx")
                              << QStringList{"My Books", "Emma / Jane Austen", "Dune / Frank Herbert",
                                             "Persuasion / Jane Austen"};
        QTest::newRow("excel") << QStringLiteral("books.xlsx")
                               << QStringList{"Emma / Jane Austen", "Dune / Frank Herbert", "Persuasion / Jane Austen"};
        QTest::newRow("first sheet by path") << QStringLiteral("sheet10.xlsx") << QStringList{"Tenth"};
        // Index 0 was read before the damage and gives "Emma"; index 1 has no string and is shown
        // as its number.
        QTest::newRow("broken shared strings")
            << QStringLiteral("broken-sharedstrings.xlsx") << QStringList{"Emma", "1"};
    }

    void readsFiles()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        const auto entries = DocumentImportService::extractBookEntries(fixture(name));
        QVERIFY(entries);
        QCOMPARE(shown(*entries), expected);
    }

    void extensionIsMatchedInAnyCase()
    {
        QTemporaryDir folder;
        // Works on a copy under a new name, because the extension decides which reader is used.
        // The four entries are those of the books.docx row above.
        const QString path = folder.filePath(QStringLiteral("Books.DOCX"));
        QVERIFY(QFile::copy(fixture(QStringLiteral("books.docx")), path));
        const auto entries = DocumentImportService::extractBookEntries(path);
        QVERIFY(entries);
        QCOMPARE(entries->size(), size_t(4));
    }

    void refusesBadFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DocumentImportError>("expected");
        const auto unreadable = DocumentImportError::Unreadable;
        QTest::newRow("not a zip (or encrypted)") << QStringLiteral("not-a-zip.docx") << unreadable;
        QTest::newRow("no document part") << QStringLiteral("no-document.docx") << unreadable;
        QTest::newRow("truncated xml") << QStringLiteral("truncated.docx") << unreadable;
        QTest::newRow("document type and entities") << QStringLiteral("doctype.docx") << unreadable;
        QTest::newRow("crc mismatch") << QStringLiteral("bad-crc.docx") << unreadable;
        QTest::newRow("zip bomb") << QStringLiteral("bomb.docx") << unreadable;
        QTest::newRow("no worksheet") << QStringLiteral("no-sheet.xlsx") << unreadable;
        QTest::newRow("no entries") << QStringLiteral("blank.xlsx") << DocumentImportError::Empty;
        QTest::newRow("doc") << QStringLiteral("list.doc") << DocumentImportError::UnsupportedFormat;
        QTest::newRow("csv") << QStringLiteral("list.csv") << DocumentImportError::UnsupportedFormat;
        QTest::newRow("rtf") << QStringLiteral("list.rtf") << DocumentImportError::UnsupportedFormat;
        // The name has no dot, so "docx" is the file's name and not its extension.
        QTest::newRow("no extension") << QStringLiteral("docx") << DocumentImportError::UnsupportedFormat;
        QTest::newRow("missing text file") << QStringLiteral("missing.txt") << DocumentImportError::TextFileUnreadable;
    }

    void refusesBadFiles()
    {
        QFETCH(QString, name);
        QFETCH(DocumentImportError, expected);
        DocumentImportError error = DocumentImportError::Empty;
        QVERIFY(!DocumentImportService::extractBookEntries(fixture(name), &error));
        QCOMPARE(error, expected);
    }

    void readsTextLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<std::optional<DocumentImportError>>("error");
        // The byte order mark must go, or it would become part of the first title. The literal is
        // split after BF because the E of Emma would otherwise be read as another hex digit. The
        // blank line and the one-character X are skipped, while the repeated Emma is kept.
        QTest::newRow("windows line ends")
            << QByteArray("\xEF\xBB\xBF"
                          "Emma\r\n\r\nX\r\nDune \xE2\x80\x94 Frank Herbert\r\nEmma\r\n")
            << QStringList{"Emma", "Dune / Frank Herbert", "Emma"} << std::optional<DocumentImportError>();
        // C3 must be followed by a byte from 80 to BF, and 28 is not one. The whole file is
        // refused, including the valid first line.
        QTest::newRow("invalid utf-8") << QByteArray("Emma\n\xC3\x28 Dune\n") << QStringList{}
                                       << std::optional(DocumentImportError::TextFileNotUtf8);
        // E2 80 is a dash without its third byte, so the end of the file has to be checked as
        // well.
        QTest::newRow("cut utf-8 sequence")
            << QByteArray("Emma \xE2\x80") << QStringList{} << std::optional(DocumentImportError::TextFileNotUtf8);
        QTest::newRow("only short lines")
            << QByteArray("a\n\n-\n") << QStringList{} << std::optional(DocumentImportError::Empty);
        QTest::newRow("empty file") << QByteArray() << QStringList{} << std::optional(DocumentImportError::Empty);
    }

    void readsTextLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(std::optional<DocumentImportError>, error);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("list.TXT"));
        QVERIFY(writeFile(path, bytes));
        // Starts with a value that no row expects, so a failing import has to set the error itself
        // for the comparison to pass.
        DocumentImportError reported = DocumentImportError::UnsupportedFormat;
        const auto entries = DocumentImportService::extractBookEntries(path, &reported);
        QCOMPARE(entries.has_value(), !error.has_value());
        if (entries)
            QCOMPARE(shown(*entries), expected);
        else
            QCOMPARE(reported, *error);
    }

    // The archive's caps reach the readers: a part larger than the cap is unreadable, not partly read.
    void readerHonoursTheArchiveCap()
    {
        QFile file(fixture(QStringLiteral("books.docx")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        ZipArchive::Limits limits;
        // The archive still opens with this cap, and the refusal comes when parseDocx asks for the
        // document part. The same fixture is read successfully in readsFiles, so the cap makes the
        // difference.
        limits.maxEntrySize = 100;
        const auto archive = ZipArchive::openData(file.readAll(), nullptr, limits);
        QVERIFY(archive);
        QVERIFY(!DocumentImportService::parseDocx(*archive));
    }

    // Compares the full wording, so a change to one of these messages has to be made here too.
    void messages()
    {
        QCOMPARE(documentImportErrorMessage(DocumentImportError::UnsupportedFormat),
                 QStringLiteral("That file type isn't supported. Try a Word document (.docx), an Excel spreadsheet "
                                "(.xlsx), or a plain text list."));
        QCOMPARE(documentImportErrorMessage(DocumentImportError::Unreadable),
                 QStringLiteral("Couldn't read that file \u2014 it may be corrupted, password-protected, or not "
                                "actually a Word/Excel document."));
        QCOMPARE(documentImportErrorMessage(DocumentImportError::Empty),
                 QStringLiteral("No book titles were found in that file."));
    }
};

// Supplies a main function with a core application and no GUI. The moc include after it is needed
// because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestDocumentImport)
#include "tst_documentimport.moc"
