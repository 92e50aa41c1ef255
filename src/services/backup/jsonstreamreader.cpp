/*
 * Parses by pulling bytes through a small window: fill() replaces the buffer once it is used up,
 * peekByte() looks at the current byte, and the parsing methods advance m_position. Open objects
 * and arrays are kept on m_levels, which tells nextMember() and nextElement() whether a comma is
 * due and which bracket closes the level. A failure is stored in m_error and stays there. Since
 * the walking methods return false both at a closing bracket and on failure, callers must look at
 * error() after a loop to tell the two apart.
 */
#include "services/backup/jsonstreamreader.h"

#include "platform/hexdigit.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace tomekeeper {

namespace {

constexpr qint64 chunkSize = 1 << 16;
// Caps the text gathered for one number, so endless digits cannot grow memory.
constexpr qsizetype maxNumberLength = 512;

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips bytes a string holds as they are, eight at a time: a cover is megabytes of them. Stops at the first
// quote, backslash or control character of an eight-byte word, leaving the rest to the byte-wise scan.
qsizetype skipPlainBytes(const char *data, qsizetype from, qsizetype size)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    // Sets the high bit of a byte that is zero. XOR with a repeated quote turns a quote into zero:
    // 0x22 becomes 0x00, minus one gives 0xFF, and the mask leaves 0x80. A borrow may also mark a
    // neighbour of a real match, which does no harm because only the whole word is tested.
    const auto hasZeroByte = [](quint64 v) { return (v - ones) & ~v & highs; };
    qsizetype at = from;
    while (at + 8 <= size) {
        quint64 word;
        std::memcpy(&word, data + at, 8);
        // The last term finds bytes below 0x20 by the same borrow; ~word keeps bytes from 0x80 up,
        // as in UTF-8 text, from being taken for them.
        const quint64 special = hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\')) |
                                ((word - ones * 0x20) & ~word & highs);
        if (special)
            break;
        at += 8;
    }
    return at;
}

// Splits the code point into six-bit groups behind a lead byte that tells the length. U+00E9 gives
// 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

JsonStreamReader::JsonStreamReader(QIODevice &device, qsizetype maxStringBytes)
    : m_device(&device)
    , m_maxStringBytes(maxStringBytes)
{
}

JsonStreamReader::JsonStreamReader(QByteArray data, qsizetype maxStringBytes)
    : m_buffer(std::move(data))
    , m_maxStringBytes(maxStringBytes)
{
}

bool JsonStreamReader::fail(Error error)
{
    // The first error is kept, since later ones are usually its consequences. The constant false
    // lets callers write return fail(...).
    if (m_error == Error::None)
        m_error = error;
    return false;
}

bool JsonStreamReader::fill()
{
    // Unread bytes are never dropped: the buffer is replaced only when fully consumed. Pointers
    // taken into it are invalid after a call that refills.
    if (m_position < m_buffer.size())
        return true;
    if (!m_device)
        return false;
    m_buffer = m_device->read(chunkSize);
    m_position = 0;
    if (m_buffer.isEmpty()) {
        // An empty read may be the end or a failed read; a file device can tell which, so a disk
        // error is not reported as bad syntax.
        const auto *file = qobject_cast<QFileDevice *>(m_device);
        if (file && file->error() != QFileDevice::NoError)
            fail(Error::Device);
        return false;
    }
    return true;
}

int JsonStreamReader::peekByte()
{
    if (!fill())
        return -1;
    if (!m_started) {
        m_started = true;
        // A byte-order mark some editors put in front of UTF-8 text.
        if (m_buffer.startsWith("\xEF\xBB\xBF"))
            m_position += 3;
        // The mark may have been all the buffer held, so it is filled again before indexing.
        if (!fill())
            return -1;
    }
    return static_cast<unsigned char>(m_buffer[m_position]);
}

void JsonStreamReader::skipWhitespace()
{
    // The -1 at the end of input is not a space, so the loop stops there too.
    while (isSpace(peekByte()))
        ++m_position;
}

bool JsonStreamReader::expect(char c)
{
    skipWhitespace();
    if (peekByte() != static_cast<unsigned char>(c))
        return fail(Error::Syntax);
    ++m_position;
    return true;
}

JsonStreamReader::Type JsonStreamReader::peek()
{
    if (m_error != Error::None)
        return Type::Invalid;
    skipWhitespace();
    const int c = peekByte();
    switch (c) {
    case '{':
        return Type::Object;
    case '[':
        return Type::Array;
    case '"':
        return Type::String;
    case 't':
    case 'f':
        return Type::Bool;
    case 'n':
        return Type::Null;
    default:
        if (c == '-' || (c >= '0' && c <= '9'))
            return Type::Number;
        fail(Error::Syntax);
        return Type::Invalid;
    }
}

bool JsonStreamReader::begin(char open, bool isObject)
{
    if (m_error != Error::None || !expect(open))
        return false;
    // With 128 levels open, the next bracket is refused. This also bounds the recursion in
    // skipValue().
    if (m_levels.size() >= size_t(maxDepth))
        return fail(Error::TooDeep);
    m_levels.push_back({isObject});
    return true;
}

bool JsonStreamReader::beginObject()
{
    return begin('{', true);
}

bool JsonStreamReader::beginArray()
{
    return begin('[', false);
}

bool JsonStreamReader::nextInLevel(bool isObject)
{
    if (m_error != Error::None)
        return false;
    // Catches a caller asking for members inside an array, for elements inside an object, or for
    // either with nothing open.
    if (m_levels.empty() || m_levels.back().isObject != isObject)
        return fail(Error::Syntax);
    skipWhitespace();
    const char close = isObject ? '}' : ']';
    // The closing bracket is tested before the comma, so empty containers and the end after a last
    // item take the same way out. The bracket is consumed and its level popped here; there is no
    // separate end call.
    if (peekByte() == close) {
        ++m_position;
        m_levels.pop_back();
        return false;
    }
    Level &level = m_levels.back();
    if (level.first)
        level.first = false;
    else if (!expect(','))
        return false;
    return true;
}

bool JsonStreamReader::nextMember(QString &key)
{
    if (!nextInLevel(true))
        return false;
    skipWhitespace();
    auto text = readString();
    // A member without a proper key or colon is a syntax error, but an earlier and more exact
    // error from readString() is kept by fail(). A comma before the closing brace also ends here,
    // as no quote follows.
    if (!text || !expect(':'))
        return fail(Error::Syntax);
    key = std::move(*text);
    return true;
}

bool JsonStreamReader::nextElement()
{
    if (!nextInLevel(false))
        return false;
    // The element must follow, not the end of the array.
    skipWhitespace();
    // Without this test [1,] would pass, because nextInLevel() has accepted the comma and would
    // report another element.
    if (peekByte() == ']')
        return fail(Error::Syntax);
    return true;
}

// Consumes one string including both quotes. With a null out the text is checked and counted but
// not stored, which lets skipValue() pass over large strings without holding them. The size limit
// counts bytes after escapes are resolved.
bool JsonStreamReader::parseString(QByteArray *out)
{
    if (m_error != Error::None || !expect('"'))
        return false;
    qsizetype length = 0;
    const auto append = [&](const char *data, qsizetype size) {
        // The limit is tested before appending, so out never grows beyond it.
        length += size;
        if (length > m_maxStringBytes)
            return fail(Error::TooLarge);
        if (out)
            out->append(data, size);
        return true;
    };
    for (;;) {
        if (!fill())
            return fail(Error::Syntax);
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype end = skipPlainBytes(data, m_position, size);
        while (end < size) {
            const auto c = static_cast<unsigned char>(data[end]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++end;
        }
        if (!append(data + m_position, end - m_position))
            return false;
        m_position = end;
        // The chunk ended inside the string; the part so far is already appended and the loop goes
        // on with the next chunk.
        if (end == size)
            continue;
        const auto c = static_cast<unsigned char>(data[end]);
        ++m_position;
        if (c == '"')
            return true;
        if (c < 0x20)
            return fail(Error::Syntax);

        // Reading the escape may replace the buffer, so data and end are not used from here on.
        // That is also what lets an escape straddle two chunks.
        const int escape = peekByte();
        if (escape < 0)
            return fail(Error::Syntax);
        ++m_position;
        char simple = 0;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            simple = char(escape);
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            return fail(Error::Syntax);
        }
        if (simple) {
            if (!append(&simple, 1))
                return false;
            continue;
        }
        const auto readHex4 = [this]() -> int {
            int value = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexDigitValue(peekByte());
                if (digit < 0)
                    return -1;
                ++m_position;
                value = value * 16 + digit;
            }
            return value;
        };
        int unit = readHex4();
        // A low surrogate cannot come first; it is valid only as the second half of a pair.
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return fail(Error::Syntax);
        char32_t codePoint = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (peekByte() != '\\')
                return fail(Error::Syntax);
            ++m_position;
            if (peekByte() != 'u')
                return fail(Error::Syntax);
            ++m_position;
            const int low = readHex4();
            if (low < 0xDC00 || low > 0xDFFF)
                return fail(Error::Syntax);
            // Joins the two halves: D83D and DE00 become U+1F600.
            codePoint = QChar::surrogateToUcs4(char16_t(unit), char16_t(low));
        }
        QByteArray encoded;
        appendUtf8(encoded, codePoint);
        if (!append(encoded.constData(), encoded.size()))
            return false;
    }
}

std::optional<QString> JsonStreamReader::readString()
{
    QByteArray bytes;
    if (!parseString(&bytes))
        return std::nullopt;
    // Stateless decoding makes a sequence cut off at the end an error instead of waiting for more
    // input. The other flag keeps a leading U+FEFF as part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(Error::Syntax);
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> JsonStreamReader::readBytes()
{
    QByteArray bytes;
    if (!parseString(&bytes))
        return std::nullopt;
    return bytes;
}

// Gathers the number's text by the JSON grammar, leaving the first byte that does not fit unread.
// A leading zero stands alone: 012 is taken as 0, and the 12 is left for whatever is read next.
bool JsonStreamReader::parseNumber(QByteArray &text)
{
    skipWhitespace();
    const auto take = [&]() {
        text += char(peekByte());
        ++m_position;
        return text.size() <= maxNumberLength;
    };
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    if (peekByte() == '-' && !take())
        return fail(Error::TooLarge);
    if (peekByte() == '0') {
        take();
    } else if (isDigit(peekByte())) {
        while (isDigit(peekByte()))
            if (!take())
                return fail(Error::TooLarge);
    } else {
        return fail(Error::Syntax);
    }
    if (peekByte() == '.') {
        // The length result can be ignored for the point, exponent letter and sign, because a
        // digit must follow and its take() is checked.
        take();
        if (!isDigit(peekByte()))
            return fail(Error::Syntax);
        while (isDigit(peekByte()))
            if (!take())
                return fail(Error::TooLarge);
    }
    if (peekByte() == 'e' || peekByte() == 'E') {
        take();
        if (peekByte() == '+' || peekByte() == '-')
            take();
        if (!isDigit(peekByte()))
            return fail(Error::Syntax);
        while (isDigit(peekByte()))
            if (!take())
                return fail(Error::TooLarge);
    }
    return true;
}

std::optional<qint64> JsonStreamReader::readInteger()
{
    if (m_error != Error::None)
        return std::nullopt;
    QByteArray text;
    if (!parseNumber(text))
        return std::nullopt;
    bool ok = false;
    if (!text.contains('.') && !text.contains('e') && !text.contains('E')) {
        // Plain digits are converted directly, keeping all 64 bits exact. A number too large gives
        // no value but sets no error; it has been consumed, so reading can go on.
        const qint64 value = text.toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }
    // 3.0 or 2e1 are whole numbers too, within the range a double holds exactly.
    const double value = text.toDouble(&ok);
    // The bound is 2 to the power 53, above which doubles skip whole numbers. 2e1 gives 20, while
    // 3.5 gives no value.
    if (!ok || std::trunc(value) != value || std::fabs(value) > 9007199254740992.0)
        return std::nullopt;
    return qint64(value);
}

bool JsonStreamReader::parseLiteral(const char *literal)
{
    skipWhitespace();
    for (const char *c = literal; *c; ++c) {
        if (peekByte() != static_cast<unsigned char>(*c))
            return fail(Error::Syntax);
        ++m_position;
    }
    return true;
}

std::optional<bool> JsonStreamReader::readBool()
{
    if (m_error != Error::None)
        return std::nullopt;
    skipWhitespace();
    // Anything not starting with t is tried as false, so a wrong value fails in parseLiteral().
    const bool value = peekByte() == 't';
    if (!parseLiteral(value ? "true" : "false"))
        return std::nullopt;
    return value;
}

bool JsonStreamReader::readNull()
{
    return m_error == Error::None && parseLiteral("null");
}

// Walks the value with the ordinary methods, so skipped content must still be well formed and keep
// to the same limits.
bool JsonStreamReader::skipValue()
{
    QString key;
    QByteArray number;
    switch (peek()) {
    case Type::Object:
        if (!beginObject())
            return false;
        while (nextMember(key)) {
            if (!skipValue())
                return false;
        }
        // The loop also ends on an error, so reaching this point does not yet mean the object was
        // closed.
        return m_error == Error::None;
    case Type::Array:
        if (!beginArray())
            return false;
        while (nextElement()) {
            if (!skipValue())
                return false;
        }
        return m_error == Error::None;
    case Type::String:
        return parseString(nullptr);
    case Type::Number:
        return parseNumber(number);
    case Type::Bool:
        return readBool().has_value();
    case Type::Null:
        return readNull();
    case Type::Invalid:
        break;
    }
    return false;
}

bool JsonStreamReader::atEnd()
{
    if (m_error != Error::None)
        return false;
    skipWhitespace();
    // The byte is read before the error is tested, because that read can itself fail on the
    // device. Leftover text returns false without setting an error.
    return peekByte() < 0 && m_error == Error::None;
}

} // namespace tomekeeper
