#include "platform/files/expatparser.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace tomekeeper {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

struct Context {
    XML_Parser parser;
    ExpatParser::Handler &handler;
    bool refused = false;
};

void stop(Context &context)
{
    context.refused = true;
    XML_StopParser(context.parser, XML_FALSE);
}

} // namespace

ExpatParser::Outcome ExpatParser::parse(const QByteArray &xml, Handler &handler)
{
    const Parser parser(XML_ParserCreate(nullptr));
    if (!parser)
        return Outcome::Malformed;
    Context context{parser.get(), handler};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(
        parser.get(),
        [](void *data, const XML_Char *name, const XML_Char **attributes) {
            auto &self = *static_cast<Context *>(data);
            if (!self.handler.startElement(name, attributes))
                stop(self);
        },
        [](void *data, const XML_Char *name) { static_cast<Context *>(data)->handler.endElement(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void *data, const XML_Char *text, int length) {
        static_cast<Context *>(data)->handler.characters(text, length);
    });
    // Refused as soon as it begins; nothing declared inside it is read.
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                                    int) { stop(*static_cast<Context *>(data)); });
    // Without a document type only the predefined entities exist; any other reference is an error.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const char *data = xml.constData();
    qsizetype left = xml.size();
    constexpr qsizetype piece = std::numeric_limits<int>::max() / 2;
    do {
        const int length = int(std::min(left, piece));
        left -= length;
        if (XML_Parse(parser.get(), data, length, left == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return context.refused ? Outcome::Refused : Outcome::Malformed;
        data += length;
    } while (left > 0);
    return context.refused ? Outcome::Refused : Outcome::WellFormed;
}

} // namespace tomekeeper
