#pragma once

#include "services/imports/xmleventparser.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tomekeeper {

// Reads the rows of one Excel worksheet as cell texts by column letters, resolving shared-string cells
// through the workbook's table.
class WorksheetParser : public XmlEventParser::Handler {
public:
    // The cells of one row that a book list uses. Other columns are read but not kept; a row holding only
    // them still counts as a row.
    struct Row {
        std::optional<QString> a;
        std::optional<QString> b;
        bool hasCells = false;
    };

    explicit WorksheetParser(QStringList sharedStrings);

    bool parse(const QByteArray &xml) { return XmlEventParser::parse(xml, *this); }
    const std::vector<Row> &rows() const { return m_rows; }

    void startElement(QStringView name, const QXmlStreamAttributes &attributes) override;
    bool wantsAttributes(QStringView name) const override { return name == QLatin1String("c"); }
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

private:
    std::vector<Row> m_rows;
    const QStringList m_sharedStrings;
    Row m_currentRow;
    QString m_currentColumn;
    bool m_currentCellIsSharedString = false;
    QString m_currentValue;
    bool m_isCapturingValue = false;
    bool m_isInInlineString = false;
};

} // namespace tomekeeper
