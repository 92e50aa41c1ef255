#include "services/xmleventparser.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tomekeeper {

namespace {

// The document's characters as code points, for the encodings the reader detects without a declaration:
// UTF-16 and UTF-32 by their byte order mark or by the zero bytes around the first "<", everything else as
// bytes (markup characters are ASCII in every encoding the reader takes).
class CodeUnits {
public:
    explicit CodeUnits(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        const auto startsWith = [&bytes](const char *prefix, qsizetype length) {
            return bytes.size() >= length && memcmp(bytes.constData(), prefix, size_t(length)) == 0;
        };
        if (startsWith("\xFF\xFE\0\0", 4) || startsWith("<\0\0\0", 4)) {
            m_width = 4;
        } else if (startsWith("\0\0\xFE\xFF", 4) || startsWith("\0\0\0<", 4)) {
            m_width = 4;
            m_bigEndian = true;
        } else if (startsWith("\xFF\xFE", 2) || startsWith("<\0", 2)) {
            m_width = 2;
        } else if (startsWith("\xFE\xFF", 2) || startsWith("\0<", 2)) {
            m_width = 2;
            m_bigEndian = true;
        }
    }

    qsizetype size() const { return m_bytes.size() / m_width; }

    char32_t at(qsizetype index) const
    {
        const auto *bytes = reinterpret_cast<const uchar *>(m_bytes.constData()) + index * m_width;
        char32_t unit = 0;
        for (int i = 0; i < m_width; ++i)
            unit |= char32_t(bytes[m_bigEndian ? m_width - 1 - i : i]) << (8 * i);
        return unit;
    }

private:
    const QByteArray &m_bytes;
    int m_width = 1;
    bool m_bigEndian = false;
};

// Whether the units from index on begin with text (ASCII).
bool startsAt(const CodeUnits &units, qsizetype index, std::string_view text)
{
    if (index + qsizetype(text.size()) > units.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (units.at(index + qsizetype(i)) != char32_t(uchar(text[i])))
            return false;
    }
    return true;
}

// The index just after the next occurrence of end at or after index, or the end of the document.
qsizetype after(const CodeUnits &units, qsizetype index, std::string_view end)
{
    for (; index < units.size(); ++index) {
        if (startsAt(units, index, end))
            return index + qsizetype(end.size());
    }
    return units.size();
}

// One pass over the markup, counting each start tag's attributes by the "=" signs outside quoted values.
// Comments, processing instructions, character data sections and end tags are stepped over whole.
bool hasElementWithTooManyAttributes(const QByteArray &xml)
{
    const CodeUnits units(xml);
    qsizetype i = 0;
    while (i < units.size()) {
        if (units.at(i) != u'<') {
            ++i;
            continue;
        }
        if (startsAt(units, i, "<!--")) {
            i = after(units, i + 4, "-->");
        } else if (startsAt(units, i, "<![CDATA[")) {
            i = after(units, i + 9, "]]>");
        } else if (startsAt(units, i, "<?")) {
            i = after(units, i + 2, "?>");
        } else if (startsAt(units, i, "</") || startsAt(units, i, "<!")) {
            i = after(units, i + 2, ">");
        } else {
            int attributes = 0;
            char32_t quote = 0;
            for (++i; i < units.size(); ++i) {
                const char32_t c = units.at(i);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > XmlEventParser::maxAttributesPerElement)
                        return true;
                } else if (c == u'>') {
                    ++i;
                    break;
                }
            }
        }
    }
    return false;
}

} // namespace

bool XmlEventParser::parse(const QByteArray &xml, Handler &handler, bool *refused)
{
    const auto refuse = [refused] {
        if (refused)
            *refused = true;
        return false;
    };
    if (refused)
        *refused = false;
    // The reader itself parses a declared document type (and its parameter entities) before reporting it,
    // so such documents are refused unread. UTF-16 documents are caught at the DTD token below.
    if (xml.contains("<!DOCTYPE"))
        return refuse();
    // The reader compares each attribute with all before it, so their count is checked before it starts.
    if (hasElementWithTooManyAttributes(xml))
        return refuse();

    // Fed a slice at a time: given the whole buffer, the reader would first decode all of it into one string.
    constexpr qsizetype sliceSize = 64 * 1024;
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    qsizetype fed = 0;
    for (;;) {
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
            return refuse();
        case QXmlStreamReader::EndDocument:
            return true;
        case QXmlStreamReader::Invalid: {
            if (reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || fed == xml.size())
                return false;
            const qsizetype slice = std::min(sliceSize, xml.size() - fed);
            reader.addData(xml.sliced(fed, slice));
            fed += slice;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace tomekeeper
