#pragma once

#include <QByteArray>

namespace tomekeeper {

// Streams one XML buffer through libexpat as three events, names as written (prefix included; namespaces
// are not processed), all text in UTF-8 whatever the document's own encoding. A document in an encoding
// libexpat lacks (anything but UTF-8, UTF-16, ISO-8859-1 and US-ASCII) is decoded by the system's converter
// as it streams. A document type declaration stops the parse as it is met, before any declaration inside it
// is read, so no entity a document declares is ever expanded; only the five predefined entities and
// character references are.
class ExpatParser {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // attributes holds name and value in turn, ending in a null pointer. False stops the parse.
        virtual bool startElement(const char *name, const char **attributes) = 0;
        // One text run may come in several pieces.
        virtual void characters(const char *text, int length) = 0;
        virtual void endElement(const char *name) = 0;
    };

    enum class Outcome {
        WellFormed,
        Malformed,
        Refused,            // a document type was declared, or the handler stopped the parse
        UnreadableEncoding, // declared in an encoding nothing here decodes, or one its bytes contradict
    };
    // Events up to the point of failure have been reported.
    static Outcome parse(const QByteArray &xml, Handler &handler);
};

} // namespace tomekeeper
