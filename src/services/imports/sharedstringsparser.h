#pragma once

#include "services/imports/xmleventparser.h"

#include <QStringList>

#include <string>

namespace tomekeeper {

// Reads an Excel workbook's shared-strings table (xl/sharedStrings.xml): each item is the text of all its
// text elements, joined in document order. An item's text is gathered as UTF-8 and decoded once, as it ends.
class SharedStringsParser : public XmlEventParser::Utf8Handler {
public:
    bool parse(const QByteArray &xml, bool *refused = nullptr) { return XmlEventParser::parse(xml, *this, refused); }
    const QStringList &strings() const { return m_strings; }

    void startElement(const char *name, const char **attributes) override;
    void characters(QByteArrayView text) override;
    void endElement(const char *name) override;

private:
    QStringList m_strings;
    std::string m_currentString; // clearing keeps its capacity for the next item
    bool m_isCapturingText = false;
};

} // namespace tomekeeper
