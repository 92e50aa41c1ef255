#pragma once

#include "services/imports/xmleventparser.h"

#include <QString>
#include <QStringList>

namespace tomekeeper {

// Reads an Excel workbook's shared-strings table (xl/sharedStrings.xml): each item is the text of all its
// text elements, joined in document order.
class SharedStringsParser : public XmlEventParser::Handler {
public:
    bool parse(const QByteArray &xml, bool *refused = nullptr) { return XmlEventParser::parse(xml, *this, refused); }
    const QStringList &strings() const { return m_strings; }

    void startElement(QStringView name, const QXmlStreamAttributes &attributes) override;
    bool wantsAttributes(QStringView) const override { return false; }
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

private:
    QStringList m_strings;
    QString m_currentString;
    bool m_isCapturingText = false;
};

} // namespace tomekeeper
