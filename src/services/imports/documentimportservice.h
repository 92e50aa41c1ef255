#pragma once

#include "services/imports/documentimporterror.h"
#include "services/imports/docxparagraphparser.h"
#include "services/imports/parsedbookentry.h"
#include "services/imports/worksheetparser.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tomekeeper {

class ZipArchive;

// Reads book lists (Word documents, Excel workbooks, plain text) into titles with optional authors, and
// the rules that turn one line of such a list into an entry. Runs on whatever thread calls it and touches
// no records.
class DocumentImportService {
public:
    DocumentImportService() = delete;

    // Chooses the reader by the file's extension (docx, xlsx or txt, in any case). The entries come in
    // document order and are never empty; absent on failure, with the reason in error.
    static std::optional<std::vector<ParsedBookEntry>> extractBookEntries(const QString &path,
                                                                          DocumentImportError *error = nullptr);

    // The readers behind it. Each gives the entries it found, possibly none; absent when the package or
    // its XML cannot be read (Unreadable).
    static std::optional<std::vector<ParsedBookEntry>> parseDocx(const ZipArchive &archive);
    static std::optional<std::vector<ParsedBookEntry>> parseXlsx(const ZipArchive &archive);
    // A whole file as UTF-8 text, for plain lists and library files alike.
    static std::optional<QString> readTextFile(const QString &path, DocumentImportError *error = nullptr);
    static std::vector<ParsedBookEntry> parseText(const QString &text);
    static std::vector<ParsedBookEntry> parseGenericLines(const QStringList &lines);
    // One plain-text line: appends its entry, if it makes one.
    static void addEntryFromLine(const QString &line, std::vector<ParsedBookEntry> &entries);
    static std::vector<ParsedBookEntry>
    entriesFromParagraphs(const std::vector<DocxParagraphParser::Paragraph> &paragraphs);
    // The same for one paragraph after those already read: appends its entry, or names the author of the
    // last entry.
    static void addEntriesFromParagraph(const DocxParagraphParser::Paragraph &runs,
                                        std::vector<ParsedBookEntry> &entries);
    // Column A the title, column B the author; a first row that only names the column is skipped.
    static std::vector<ParsedBookEntry> entriesFromRows(const std::vector<WorksheetParser::Row> &rows);

    // Line rules.
    // Removes one leading bullet, then one leading number such as "12)" or "3.".
    static QString stripLeadingListMarker(const QString &text);
    // "Title — Author", "Title by Author", "Title (Author)", "Title, Author", else the whole line as the title.
    static ParsedBookEntry splitTitleAndAuthor(const QString &line);
    static std::optional<ParsedBookEntry> splitTrailingParenAuthor(const QString &line);
    static std::optional<ParsedBookEntry> splitTrailingCommaAuthor(const QString &line);
    // Cleans author text found apart from its title: wrapping brackets, a leading "by", leading dashes.
    static QString cleanTrailingAuthor(const QString &text);
};

} // namespace tomekeeper
