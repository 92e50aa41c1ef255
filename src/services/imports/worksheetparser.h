#pragma once

#include "services/imports/xmleventparser.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace tomekeeper {

// Reads the rows of one Excel worksheet as cell texts by column letters, resolving shared-string cells
// through the workbook's table. Events are read as UTF-8: a text is made only for the cells a book list
// keeps, and a shared-string cell shares the table's. The table may also come after the sheet was read,
// so that both parts of a workbook can be read at once.
class WorksheetParser : public XmlEventParser::Utf8Handler {
public:
    // The cells of one row that a book list uses. Other columns are read but not kept; a row holding only
    // them still counts as a row.
    struct Row {
        std::optional<QString> a;
        std::optional<QString> b;
        bool hasCells = false;
        // While the table is still to come: the index a shared-string cell in a or b points at, -1 for
        // a cell that holds its text.
        qint64 aSharedIndex = -1;
        qint64 bSharedIndex = -1;
    };

    // The column letters of a cell reference, as far as a book list tells them apart.
    enum class Column { None, A, B, Other };

    explicit WorksheetParser(QStringList sharedStrings);
    // A parser whose table comes later, through resolveSharedStrings.
    WorksheetParser();

    // Gives every shared-string cell read so far its text, as a parser created with the table would have.
    void resolveSharedStrings(const QStringList &sharedStrings);

    bool parse(const QByteArray &xml) { return XmlEventParser::parse(xml, *this); }
    const std::vector<Row> &rows() const { return m_rows; }

    void startElement(const char *name, const char **attributes) override;
    void characters(QByteArrayView text) override;
    void endElement(const char *name) override;

private:
    std::vector<Row> m_rows;
    const QStringList m_sharedStrings;
    const bool m_hasSharedStrings = true;
    Row m_currentRow;
    Column m_currentColumn = Column::None;
    bool m_currentCellIsSharedString = false;
    std::string m_currentValue; // clearing keeps its capacity for the next cell
    bool m_isCapturingValue = false;
    bool m_isInInlineString = false;
};

} // namespace tomekeeper
