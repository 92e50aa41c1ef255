#include "services/xmleventparser.h"

#include <QXmlStreamReader>

namespace tomekeeper {

bool XmlEventParser::parse(const QByteArray &xml, Handler &handler)
{
    // The reader itself parses a declared document type (and its parameter entities) before reporting it,
    // so such documents are refused unread. UTF-16 documents are caught at the DTD token below.
    if (xml.contains("<!DOCTYPE"))
        return false;

    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            handler.startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::Characters:
            handler.characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            handler.endElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace tomekeeper
