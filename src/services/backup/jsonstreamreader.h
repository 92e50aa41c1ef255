#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class QIODevice;

namespace tomekeeper {

// Reads JSON a value at a time from a device or a buffer, so a document of any size can be taken in
// without building it as one tree. The caller walks the structure it expects: beginObject() then
// nextMember() until it returns false, and so on. After the first error every call fails and error() says
// why. Strings are capped in size, nesting in depth.
class JsonStreamReader {
public:
    enum class Error { None, Syntax, TooDeep, TooLarge, Device };
    enum class Type { Object, Array, String, Number, Bool, Null, Invalid };

    static constexpr qsizetype defaultMaxStringBytes = qsizetype(256) << 20;
    static constexpr int maxDepth = 128;

    explicit JsonStreamReader(QIODevice &device, qsizetype maxStringBytes = defaultMaxStringBytes);
    explicit JsonStreamReader(QByteArray data, qsizetype maxStringBytes = defaultMaxStringBytes);

    // The type of the next value, which stays unread; Invalid at the end of input or after an error.
    Type peek();

    bool beginObject();
    // The key of the next member, whose value is to be read next; false at the end of the object.
    bool nextMember(QString &key);
    bool beginArray();
    // True when another element follows, to be read next; false at the end of the array.
    bool nextElement();

    std::optional<QString> readString();
    // A string's bytes with escapes resolved, for texts that are ASCII by nature (base64, dates).
    std::optional<QByteArray> readBytes();
    // Absent without an error when the number is not a whole number that fits 64 bits.
    std::optional<qint64> readInteger();
    std::optional<bool> readBool();
    bool readNull();
    bool skipValue();
    // True when nothing but whitespace is left.
    bool atEnd();

    Error error() const { return m_error; }

private:
    struct Level {
        bool isObject;
        bool first = true;
    };

    bool fail(Error error);
    bool fill();
    int peekByte();
    void skipWhitespace();
    bool expect(char c);
    bool begin(char open, bool isObject);
    bool nextInLevel(bool isObject);
    bool parseString(QByteArray *out);
    bool parseNumber(QByteArray &text);
    bool parseLiteral(const char *literal);

    QIODevice *m_device = nullptr;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    bool m_started = false;
    qsizetype m_maxStringBytes;
    std::vector<Level> m_levels;
    Error m_error = Error::None;
};

} // namespace tomekeeper
