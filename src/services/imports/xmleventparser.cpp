#include "services/imports/xmleventparser.h"

#include "platform/files/expatparser.h"

#include <QHash>

#include <cstring>

namespace tomekeeper {

namespace {

// Widens UTF-8 into a kept buffer: names and most text are ASCII, which needs no decoder and no new string.
void assignUtf8(QString &out, const char *text, qsizetype length)
{
    out.resize(length);
    char16_t *to = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < length; ++i) {
        const auto c = uchar(text[i]);
        if (c >= 0x80) {
            out = QString::fromUtf8(text, length);
            return;
        }
        to[i] = c;
    }
}

// Hands expat's events on unchanged, refusing elements with absurd numbers of attributes before any
// handler sees them.
class Utf8Relay : public ExpatParser::Handler {
public:
    explicit Utf8Relay(XmlEventParser::Utf8Handler &handler)
        : m_handler(handler)
    {
    }

    bool startElement(const char *name, const char **attributes) override
    {
        int count = 0;
        for (const char **attribute = attributes; *attribute; attribute += 2) {
            if (++count > XmlEventParser::maxAttributesPerElement)
                return false;
        }
        m_handler.startElement(name, attributes);
        return true;
    }

    void characters(const char *text, int length) override { m_handler.characters(QByteArrayView(text, length)); }
    void endElement(const char *name) override { m_handler.endElement(name); }

private:
    XmlEventParser::Utf8Handler &m_handler;
};

// Hands the UTF-8 events on as the UTF-16 views the handlers read.
class Relay : public XmlEventParser::Utf8Handler {
public:
    explicit Relay(XmlEventParser::Handler &handler)
        : m_handler(handler)
    {
    }

    void startElement(const char *name, const char **attributes) override
    {
        assignUtf8(m_name, name, qsizetype(std::strlen(name)));
        m_attributes.clear();
        if (m_handler.wantsAttributes(m_name)) {
            for (const char **attribute = attributes; *attribute; attribute += 2)
                m_attributes.append(attributeName(attribute[0]), QString::fromUtf8(attribute[1]));
        }
        m_handler.startElement(m_name, m_attributes);
    }

    void characters(QByteArrayView text) override
    {
        assignUtf8(m_text, text.data(), text.size());
        m_handler.characters(m_text);
    }

    void endElement(const char *name) override
    {
        assignUtf8(m_name, name, qsizetype(std::strlen(name)));
        m_handler.endElement(m_name);
    }

private:
    // The few attribute names of a document repeat on every element; one shared string each, up to a
    // number no real document reaches.
    QString attributeName(const char *name)
    {
        const QByteArray key = QByteArray::fromRawData(name, qsizetype(std::strlen(name)));
        const auto it = m_attributeNames.constFind(key);
        if (it != m_attributeNames.cend())
            return *it;
        QString text = QString::fromUtf8(key);
        if (m_attributeNames.size() < 256)
            m_attributeNames.insert(QByteArray(key), text);
        return text;
    }

    XmlEventParser::Handler &m_handler;
    QXmlStreamAttributes m_attributes;
    QHash<QByteArray, QString> m_attributeNames;
    QString m_name;
    QString m_text;
};

} // namespace

bool XmlEventParser::parse(const QByteArray &xml, Handler &handler, bool *refused)
{
    Relay relay(handler);
    return parse(xml, relay, refused);
}

bool XmlEventParser::parse(const QByteArray &xml, Utf8Handler &handler, bool *refused)
{
    if (refused)
        *refused = false;
    const auto refuse = [refused] {
        if (refused)
            *refused = true;
        return false;
    };
    // Kept as a first line of defence: the parser refuses a declared document type too, as it meets one.
    if (xml.contains("<!DOCTYPE"))
        return refuse();
    Utf8Relay relay(handler);
    switch (ExpatParser::parse(xml, relay)) {
    case ExpatParser::Outcome::WellFormed:
        return true;
    case ExpatParser::Outcome::Refused:
    case ExpatParser::Outcome::UnreadableEncoding:
        return refuse();
    case ExpatParser::Outcome::Malformed:
        break;
    }
    return false;
}

} // namespace tomekeeper
