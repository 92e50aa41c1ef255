#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QXmlStreamAttributes>

namespace tomekeeper {

// Streams an XML buffer to a handler as three events (text may come in several pieces), with element names as written
// (prefix included; namespaces are not processed). A document type declaration fails the parse before anything in it is
// read, so no entity a document declares is ever expanded; only the five predefined entities and
// character references are. So does an element with more attributes than any real document has.
class XmlEventParser {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(QStringView name, const QXmlStreamAttributes &attributes) = 0;
        // False when the handler never reads this element's attributes: they are then not decoded and it is
        // given none.
        virtual bool wantsAttributes(QStringView name) const
        {
            Q_UNUSED(name);
            return true;
        }
        virtual void characters(QStringView text) = 0;
        virtual void endElement(QStringView name) = 0;
    };

    // The same events in UTF-8 as the parser reports them, for readers of large parts that match a few names
    // and build only the texts they keep. Text is complete characters; one text run may come in several pieces.
    class Utf8Handler {
    public:
        virtual ~Utf8Handler() = default;
        // attributes holds name and value in turn, ending in a null pointer.
        virtual void startElement(const char *name, const char **attributes) = 0;
        virtual void characters(QByteArrayView text) = 0;
        virtual void endElement(const char *name) = 0;
    };

    static constexpr int maxAttributesPerElement = 1000;

    // False when the document is not well-formed, declares a document type, has an element with too many
    // attributes or is in an encoding that cannot be decoded; all but the first also set refused, when given.
    // Events up to the point of failure have been reported.
    static bool parse(const QByteArray &xml, Handler &handler, bool *refused = nullptr);
    static bool parse(const QByteArray &xml, Utf8Handler &handler, bool *refused = nullptr);
};

} // namespace tomekeeper
