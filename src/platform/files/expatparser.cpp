#include "platform/files/expatparser.h"

#include <QByteArrayView>

#include <expat.h>
#include <iconv.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <optional>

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

// Where the declared encoding is the problem rather than the markup.
enum class Fed { Whole, ParseFailed, UnknownEncoding, NotInItsEncoding };

class Converter {
public:
    explicit Converter(const char *from)
        : m_descriptor(iconv_open("UTF-8", from))
    {
    }
    ~Converter()
    {
        if (isOpen())
            iconv_close(m_descriptor);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool isOpen() const { return m_descriptor != iconv_t(-1); }
    iconv_t descriptor() const { return m_descriptor; }

private:
    iconv_t m_descriptor;
};

// The name in an XML declaration written in ASCII at the start of head, when it names one as the XML grammar
// spells encoding names; absent otherwise, so that a damaged declaration stays the parser's to reject.
std::optional<QByteArray> declaredEncoding(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    if (!head.startsWith("<?xml"))
        return std::nullopt;
    const qsizetype end = head.indexOf("?>");
    const qsizetype at = head.indexOf("encoding");
    if (end < 0 || at < 0 || at > end)
        return std::nullopt;
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qsizetype i = at + qsizetype(sizeof("encoding") - 1);
    while (i < end && isSpace(head[i]))
        ++i;
    if (i >= end || head[i] != '=')
        return std::nullopt;
    ++i;
    while (i < end && isSpace(head[i]))
        ++i;
    if (i >= end || (head[i] != '"' && head[i] != '\''))
        return std::nullopt;
    const char quote = head[i++];
    const qsizetype closing = head.indexOf(quote, i);
    if (closing < 0 || closing > end || closing == i)
        return std::nullopt;
    const QByteArrayView name = head.sliced(i, closing - i);
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isLetter(name[0]))
        return std::nullopt;
    for (const char c : name) {
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-')
            return std::nullopt;
    }
    return name.toByteArray();
}

// The encoding the system's converter must read the document from; absent when libexpat reads it as written.
// The first bytes tell the family (every document starts with "<?xml" or with a byte order mark), and the
// declaration the member.
std::optional<QByteArray> converterFor(const QByteArray &xml)
{
    const QByteArrayView head = QByteArrayView(xml).first(std::min<qsizetype>(xml.size(), 1024));
    const auto startsWith = [&](const char(&bytes)[5]) { return head.startsWith(QByteArrayView(bytes, 4)); };
    if (startsWith("\x00\x00\xFE\xFF") || startsWith("\x00\x00\x00<"))
        return QByteArray("UTF-32BE");
    if (startsWith("\xFF\xFE\x00\x00") || startsWith("<\x00\x00\x00"))
        return QByteArray("UTF-32LE");
    if (startsWith("\x4C\x6F\xA7\x94")) {
        // EBCDIC: the declaration's own characters are the same in every member of the family.
        const Converter converter("IBM037");
        QByteArray decoded(head.size() * 4, Qt::Uninitialized);
        char *in = const_cast<char *>(head.data());
        size_t inLeft = size_t(head.size());
        char *out = decoded.data();
        size_t outLeft = size_t(decoded.size());
        if (!converter.isOpen())
            return QByteArray("IBM037");
        iconv(converter.descriptor(), &in, &inLeft, &out, &outLeft);
        decoded.truncate(out - decoded.data());
        return declaredEncoding(decoded).value_or(QByteArray("IBM037"));
    }
    const std::optional<QByteArray> declared = declaredEncoding(head);
    if (!declared)
        return std::nullopt;
    for (const char *own : {"UTF-8", "UTF-16", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII"}) {
        if (declared->compare(own, Qt::CaseInsensitive) == 0)
            return std::nullopt;
    }
    return declared;
}

Fed feed(XML_Parser parser, const char *data, qsizetype size, bool last)
{
    constexpr qsizetype piece = std::numeric_limits<int>::max() / 2;
    do {
        const int length = int(std::min(size, piece));
        size -= length;
        if (XML_Parse(parser, data, length, last && size == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
            return Fed::ParseFailed;
        data += length;
    } while (size > 0);
    return Fed::Whole;
}

// The document turned into UTF-8 a buffer at a time, so a large part is never held twice.
Fed feedConverted(XML_Parser parser, const QByteArray &xml, const QByteArray &from)
{
    const Converter converter(from.constData());
    if (!converter.isOpen())
        return Fed::UnknownEncoding;
    char *in = const_cast<char *>(xml.constData());
    size_t inLeft = size_t(xml.size());
    char buffer[1 << 16];
    bool flushed = false;
    while (!flushed) {
        char *out = buffer;
        size_t outLeft = sizeof(buffer);
        // Given no input, the converter writes what a stateful encoding still holds.
        const bool ending = inLeft == 0;
        const size_t converted = ending ? iconv(converter.descriptor(), nullptr, nullptr, &out, &outLeft)
                                        : iconv(converter.descriptor(), &in, &inLeft, &out, &outLeft);
        // Anything but a full buffer means bytes that are not in the declared encoding, or a cut-off last one.
        const bool stuck = converted == size_t(-1) && errno != E2BIG;
        flushed = ending && !stuck;
        if (feed(parser, buffer, out - buffer, flushed) != Fed::Whole)
            return Fed::ParseFailed;
        if (stuck)
            return Fed::NotInItsEncoding;
    }
    return Fed::Whole;
}

} // namespace

ExpatParser::Outcome ExpatParser::parse(const QByteArray &xml, Handler &handler)
{
    const std::optional<QByteArray> from = converterFor(xml);
    // Told the document is UTF-8, libexpat reads the converted bytes so and ignores the declaration.
    const Parser parser(XML_ParserCreate(from ? "UTF-8" : nullptr));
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

    switch (from ? feedConverted(parser.get(), xml, *from) : feed(parser.get(), xml.constData(), xml.size(), true)) {
    case Fed::Whole:
        break;
    case Fed::UnknownEncoding:
    case Fed::NotInItsEncoding:
        return Outcome::UnreadableEncoding;
    case Fed::ParseFailed:
        if (context.refused)
            return Outcome::Refused;
        switch (XML_GetErrorCode(parser.get())) {
        case XML_ERROR_UNKNOWN_ENCODING:
        case XML_ERROR_INCORRECT_ENCODING:
            return Outcome::UnreadableEncoding;
        default:
            return Outcome::Malformed;
        }
    }
    return context.refused ? Outcome::Refused : Outcome::WellFormed;
}

} // namespace tomekeeper
