// Figures for reading a book list from an Excel file of 100,000 rows (title and author in shared strings, as
// a spreadsheet program writes them), beside SheetJS reading the same file into rows when node is installed,
// in its default mode and in its faster dense one (medians of interleaved runs). SheetJS is pinned in
// bench/sheetjs and installed beside the bench on first use.

#include "runfigures.h"
#include "services/imports/documentimportservice.h"
#include "support/zipfixturewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace tomekeeper;
using bench::median;
using bench::millisecondsOf;

namespace {

// Rows of books, without the heading; the sheet therefore has 100,001 rows.
constexpr int rowCount = 100'000;
constexpr int rounds = 5;

// The text goes between XML tags, so markup characters are escaped, and it is encoded as UTF-8 to
// match the XML declaration.
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Builds the whole workbook in memory: a table of strings, a sheet whose cells point into it by
// position, and the small parts that tie them together in the zip.
QByteArray workbookFile()
{
    // Each cell gets an entry of its own, even where an author's name repeats, so both counts are
    // 2 x 100,000 + 2 = 200,002, the last two being the headings.
    QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                         QByteArray::number(2 * rowCount + 2) + "\" uniqueCount=\"" +
                         QByteArray::number(2 * rowCount + 2) + "\">";
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                       "<dimension ref=\"A1:B" +
                       QByteArray::number(rowCount + 1) + "\"/><sheetData>";
    // An entry's index is its place in the table, so the order of these calls decides what each
    // cell shows.
    const auto addString = [&](const QString &text) { strings += "<si><t>" + xmlEscaped(text) + "</t></si>"; };
    addString(QStringLiteral("Title"));
    addString(QStringLiteral("Author"));
    for (int i = 0; i < rowCount; ++i) {
        addString(QStringLiteral("The Garden of Silent Rivers, Volume %1").arg(i));
        addString(QStringLiteral("Émile Author-%1").arg(i % 5000));
    }
    strings += "</sst>";
    // Row 0 is the heading. Row 3 becomes sheet row 4 and points at strings 6 and 7, the title and
    // author written for i = 2, because the headings took 0 and 1.
    for (int row = 0; row <= rowCount; ++row) {
        const QByteArray number = QByteArray::number(row + 1);
        sheet += "<row r=\"" + number + "\" spans=\"1:2\"><c r=\"A" + number + "\" s=\"1\" t=\"s\"><v>" +
                 QByteArray::number(2 * row) + "</v></c><c r=\"B" + number + "\" s=\"1\" t=\"s\"><v>" +
                 QByteArray::number(2 * row + 1) + "</v></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    std::printf("Excel list: %d rows; sheet XML %.1f MB, shared strings %.1f MB\n", rowCount,
                double(sheet.size()) / 1e6, double(strings.size()) / 1e6);
    // A reader finds its way by relationships: the root one names the workbook, and the workbook's
    // own lead to the sheet and the strings. The id rId1 in the workbook must match the one in its
    // relationships, or the sheet cannot be found.
    return ZipFixtureWriter()
        .add(QStringLiteral("[Content_Types].xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "<Override PartName=\"/xl/sharedStrings.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
             "</Types>")
        .add(QStringLiteral("_rels/.rels"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>")
        .add(QStringLiteral("xl/workbook.xml"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"Books\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .add(QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
             "Target=\"sharedStrings.xml\"/></Relationships>")
        .add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet)
        .add(QStringLiteral("xl/sharedStrings.xml"), strings)
        .bytes();
}

// The folder holding SheetJS, installed from the pinned lock file when it is not there yet; empty when node
// or npm is missing or the install failed.
QString sheetJsFolder()
{
    // Only node is looked for here. A missing npm shows up further down, as a process that does
    // not start.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return {};
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/sheetjs");
    QDir().mkpath(folder);
    // Copied every time, so that a change to the script is what runs.
    for (const char *name : {"package.json", "package-lock.json", "read.js"}) {
        // QFile::copy does not overwrite, so the old copy has to be removed first or it would stay
        // in use.
        QFile::remove(folder + u'/' + QLatin1String(name));
        QFile::copy(QStringLiteral(QUILLORY_BENCH_SOURCE_DIR "/sheetjs/") + QLatin1String(name),
                    folder + u'/' + QLatin1String(name));
    }
    // This file marks an earlier install, and finding it skips npm altogether.
    if (QFile::exists(folder + QStringLiteral("/node_modules/xlsx/package.json")))
        return folder;
    std::printf("installing SheetJS from bench/sheetjs/package-lock.json ...\n");
    QProcess npm;
    npm.setWorkingDirectory(folder);
    // npm's errors reach the terminal, while its ordinary output is dropped to keep the figures
    // readable.
    npm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    npm.setStandardOutputFile(QProcess::nullDevice());
    npm.start(QStringLiteral("npm"), {QStringLiteral("ci"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund")});
    // Allows five minutes. The wait also fails when npm could not be started, so both cases end in
    // the empty result.
    if (!npm.waitForFinished(300'000) || npm.exitCode() != 0)
        return {};
    return folder;
}

// SheetJS's own time for reading the file into rows, in milliseconds; -1 when it failed.
double sheetJsMilliseconds(const QString &folder, const QString &path, bool dense)
{
    QProcess node;
    node.setWorkingDirectory(folder);
    node.start(QStringLiteral("node"),
               {folder + QStringLiteral("/read.js"), path, dense ? QStringLiteral("dense") : QStringLiteral("sparse")});
    // Waits without a time limit, however long the read takes.
    if (!node.waitForFinished(-1) || node.exitCode() != 0)
        return -1;
    // The script is expected to print the milliseconds and the number of rows. "812.5 100001"
    // gives 812.5; any other row count, heading included, makes the run a failure, so a partial
    // read is not taken for a fast one.
    const QList<QByteArray> figures = node.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2 || figures[1].toInt() != rowCount + 1)
        return -1;
    return figures[0].toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Books.xlsx"));
    {
        // The block closes the file, so everything is written out before the import and node open
        // it by path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(workbookFile()) <= 0)
            return 1;
    }
    // Done before the rounds, so that an install does not run alongside the measurements.
    const QString sheetJs = sheetJsFolder();
    if (sheetJs.isEmpty())
        std::printf("(node, npm or SheetJS not available: no peer figure)\n");

    std::vector<double> ours, peer, densePeer;
    // Each round times the import and both SheetJS modes in turn, so a slow spell of the machine
    // tends to touch all three and not just one.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        DocumentImportError error = DocumentImportError::Empty;
        const auto entries = DocumentImportService::extractBookEntries(path, &error);
        ours.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The heading must not be counted as a book, so exactly 100,000 entries are expected. Any
        // other number ends the bench, since the time of an incomplete read means nothing.
        if (!entries || entries->size() != size_t(rowCount)) {
            std::fprintf(stderr, "the import read %zu entries\n", entries ? entries->size() : size_t(0));
            return 1;
        }
        if (!sheetJs.isEmpty()) {
            peer.push_back(sheetJsMilliseconds(sheetJs, path, false));
            densePeer.push_back(sheetJsMilliseconds(sheetJs, path, true));
        }
    }
    const double oursMs = median(ours);
    // Empty only when there was no SheetJS folder; the import's own figure is then printed without
    // a target.
    if (peer.empty()) {
        std::printf("%-46s %9.1f ms\n", "Excel import of 100,000 rows", oursMs);
        return 0;
    }
    // A failed run is stored as -1. One is enough to stop here, because it would pull the median
    // down and distort the comparison.
    if (std::ranges::min(peer) < 0 || std::ranges::min(densePeer) < 0) {
        std::fprintf(stderr, "SheetJS failed to read the file\n");
        return 1;
    }
    const double peerMs = median(peer);
    const double densePeerMs = median(densePeer);
    std::printf("%-46s %9.1f ms\n", "peer: SheetJS reading the same file into rows", peerMs);
    std::printf("%-46s %9.1f ms\n", "peer: the same in its dense mode", densePeerMs);
    // The verdict multiplies instead of using the rounded ratio: 300 ms against 900 ms prints 0.33
    // and is ok, as 900 <= 900. SLOW changes only the text, not the exit code.
    std::printf("%-46s %9.1f ms   %.2f of SheetJS's time (target <= 0.33) %s\n", "Excel import of 100,000 rows", oursMs,
                oursMs / peerMs, oursMs * 3 <= peerMs ? "ok" : "SLOW");
    // The dense mode has a stricter limit, a quarter of its time: 300 ms needs a peer of at least
    // 1200 ms.
    std::printf("%-46s %9s      %.2f of its dense mode's (target <= 0.25) %s\n", "", "", oursMs / densePeerMs,
                oursMs * 4 <= densePeerMs ? "ok" : "SLOW");
    return 0;
}
