/*
 * Builds output in m_buffer and passes it to the device in parts of about 64 KiB. Values and keys
 * go through beforeValue(), which places commas, line breaks and indentation from the counts kept
 * per open container. spill() empties the buffer once it is large enough. A failed write clears
 * m_ok for good: later calls still format text but no longer reach the device, so a caller can
 * write everything and check once at the end.
 */
#include "services/backup/jsonstreamwriter.h"

#include <QIODevice>

#include <algorithm>

namespace tomekeeper {

namespace {
constexpr qsizetype spillSize = 1 << 16;
constexpr int indentWidth = 2;
} // namespace

JsonStreamWriter::JsonStreamWriter(QIODevice &device)
    : m_device(device)
{
    // Twice the spill size leaves room for a value that runs past the threshold before it is
    // spilled.
    m_buffer.reserve(spillSize * 2);
}

// Nothing is written on destruction, so the caller must end with flush() or lose the buffered
// tail.
JsonStreamWriter::~JsonStreamWriter() = default;

void JsonStreamWriter::newline(qsizetype depth)
{
    m_buffer += '\n';
    m_buffer.append(depth * indentWidth, ' ');
}

// A key has already placed the comma and line break for its member, so the value after it adds
// neither. A top-level value has no container and needs none.
void JsonStreamWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_counts.empty())
        return;
    // The old count is tested while the new one is stored: the first item gets no comma, later
    // ones do.
    if (m_counts.back()++ > 0)
        m_buffer += ',';
    newline(qsizetype(m_counts.size()));
}

void JsonStreamWriter::beginObject()
{
    beforeValue();
    m_buffer += '{';
    m_counts.push_back(0);
}

void JsonStreamWriter::endObject()
{
    // An empty container closes on the same line, as {}. A container must be open here, since
    // back() on an empty vector is undefined.
    if (m_counts.back() > 0)
        newline(qsizetype(m_counts.size()) - 1);
    m_counts.pop_back();
    m_buffer += '}';
    spill();
}

void JsonStreamWriter::beginArray()
{
    beforeValue();
    m_buffer += '[';
    m_counts.push_back(0);
}

void JsonStreamWriter::endArray()
{
    if (m_counts.back() > 0)
        newline(qsizetype(m_counts.size()) - 1);
    m_counts.pop_back();
    m_buffer += ']';
    spill();
}

void JsonStreamWriter::key(QLatin1StringView name)
{
    beforeValue();
    m_buffer += '"';
    m_buffer.append(name.data(), name.size());
    m_buffer += "\": ";
    m_afterKey = true;
}

void JsonStreamWriter::value(const QString &text)
{
    beforeValue();
    writeEscaped(text);
    spill();
}

void JsonStreamWriter::value(qint64 number)
{
    beforeValue();
    m_buffer += QByteArray::number(number);
}

void JsonStreamWriter::value(bool flag)
{
    beforeValue();
    m_buffer += flag ? "true" : "false";
}

void JsonStreamWriter::asciiValue(QByteArrayView text)
{
    beforeValue();
    m_buffer += '"';
    // Long text goes straight to the device without being copied into the buffer. The flush comes
    // first so that the earlier output, including the opening quote, stays in front of it.
    if (m_buffer.size() + text.size() > spillSize) {
        flush();
        m_ok = m_ok && m_device.write(text.data(), text.size()) == text.size();
    } else {
        m_buffer.append(text);
    }
    m_buffer += '"';
    spill();
}

void JsonStreamWriter::base64Value(QByteArrayView bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    beforeValue();
    m_buffer += '"';
    const auto *in = reinterpret_cast<const uchar *>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        // A whole number of three-byte groups at a time, so that only the last piece is padded.
        const qsizetype piece = std::min(left, spillSize / 4 * 3);
        const qsizetype start = m_buffer.size();
        // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters. A full piece of
        // 49152 bytes becomes 65536 characters.
        m_buffer.resize(start + (piece + 2) / 3 * 4);
        char *out = m_buffer.data() + start;
        qsizetype i = 0;
        for (; i + 3 <= piece; i += 3) {
            const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
            *out++ = alphabet[group >> 18];
            *out++ = alphabet[(group >> 12) & 63];
            *out++ = alphabet[(group >> 6) & 63];
            *out++ = alphabet[group & 63];
        }
        // One or two bytes are left over. The single byte 0x4D gives indexes 19 and 16, so the
        // text is TQ==.
        if (i < piece) {
            const bool two = i + 2 == piece;
            const quint32 group = quint32(in[i]) << 16 | (two ? quint32(in[i + 1]) << 8 : 0);
            *out++ = alphabet[group >> 18];
            *out++ = alphabet[(group >> 12) & 63];
            *out++ = two ? alphabet[(group >> 6) & 63] : '=';
            *out++ = '=';
        }
        in += piece;
        left -= piece;
        // Spilling after a piece keeps the buffer small however large the image is.
        spill();
    }
    m_buffer += '"';
    spill();
}

void JsonStreamWriter::writeEscaped(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    // Characters beyond ASCII are written as plain UTF-8; quotes, backslashes and control
    // characters are escaped.
    const QByteArray utf8 = text.toUtf8();
    m_buffer += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (u) {
        case '"':
            m_buffer += "\\\"";
            break;
        case '\\':
            m_buffer += "\\\\";
            break;
        case '\n':
            m_buffer += "\\n";
            break;
        case '\r':
            m_buffer += "\\r";
            break;
        case '\t':
            m_buffer += "\\t";
            break;
        case '\b':
            m_buffer += "\\b";
            break;
        case '\f':
            m_buffer += "\\f";
            break;
        default:
            if (u < 0x20) {
                m_buffer += "\\u00";
                m_buffer += hex[u >> 4];
                m_buffer += hex[u & 0xF];
            } else {
                m_buffer += c;
            }
        }
    }
    m_buffer += '"';
}

void JsonStreamWriter::spill()
{
    if (m_buffer.size() >= spillSize)
        flush();
}

bool JsonStreamWriter::flush()
{
    if (!m_buffer.isEmpty()) {
        m_ok = m_ok && m_device.write(m_buffer) == m_buffer.size();
        // Emptied after a failure as well, so the buffer does not keep growing.
        m_buffer.resize(0); // keeps its capacity for the next part
    }
    return m_ok;
}

} // namespace tomekeeper
