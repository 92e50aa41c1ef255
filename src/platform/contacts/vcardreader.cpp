/*
 * Turns the bytes of a vCard file into contacts in one forward pass. LineSource cuts the device
 * into physical lines, readLines joins folded and soft-broken ones into logical lines, and
 * CardParser splits each into a Property and hands it to the CardBuilder of the open card. A value
 * is decoded only when the builder keeps its field, since quoted-printable bytes and character
 * sets make sense only for a whole value. Each run has its own source and parser, so nothing
 * carries over between files.
 */
#include "platform/contacts/vcardreader.h"

#include "platform/hexdigit.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace tomekeeper {

namespace {

// Physical lines without their line ending; a line longer than the limit comes back cut and marked. A
// UTF-16 file is decoded a chunk at a time and handed on as UTF-8, so no line is ever held whole.
class LineSource {
public:
    LineSource(QIODevice &device, bool utf16)
        : m_device(device)
    {
        if (utf16)
            m_decoder.emplace(QStringConverter::Utf16);
    }

    bool next(QByteArray &line, bool &oversized)
    {
        line.clear();
        oversized = false;
        if (m_offset == m_buffer.size() && !fill())
            return false;
        for (;;) {
            const qsizetype newline = m_buffer.indexOf('\n', m_offset);
            const qsizetype end = newline < 0 ? m_buffer.size() : newline + 1;
            const qsizetype length = end - m_offset;
            // The two extra bytes leave room for a CR LF ending. Past the limit nothing more is
            // stored, but the loop still runs on to the newline so that the next call starts at
            // the next line.
            if (line.size() + length > VCardReader::maximumLineLength + 2)
                oversized = true;
            else if (!oversized)
                line.append(m_buffer.constData() + m_offset, length);
            m_offset = end;
            if (newline >= 0 || !fill())
                break;
        }
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return true;
    }

private:
    // The next bytes of the file, false at its end.
    bool fill()
    {
        m_offset = 0;
        m_buffer.clear();
        // A chunk can decode to no text, for instance when it holds only the byte order mark, so
        // an empty result means reading on; only an empty read ends the file.
        while (m_buffer.isEmpty()) {
            const QByteArray raw = m_device.read(16 * 1024);
            if (raw.isEmpty())
                return false;
            m_buffer = m_decoder ? QString(m_decoder->decode(raw)).toUtf8() : raw;
        }
        return true;
    }

    QIODevice &m_device;
    std::optional<QStringDecoder> m_decoder;
    QByteArray m_buffer;
    qsizetype m_offset = 0;
};

struct Property {
    QByteArray name; // upper case, without its group
    QByteArray encoding;
    QByteArray charset;
    QByteArray value;
};

bool isQuotedPrintableHead(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

QByteArray unquoted(QByteArray text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

// Cuts the head at semicolons and ends it at the first colon, both only outside double quotes, so
// a quoted parameter may hold either. Later colons belong to the value. A line with no such colon
// gives nothing.
std::optional<Property> parseProperty(const QByteArray &line)
{
    bool inQuotes = false;
    QList<QByteArray> head;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == ';' || c == ':')) {
            head.append(line.mid(start, i - start));
            start = i + 1;
            if (c == ':') {
                Property property;
                QByteArray name = head.takeFirst().trimmed().toUpper();
                // A group ends at the last dot: in item1.EMAIL that is index 5, which leaves
                // EMAIL. Without a dot the index is -1 and the whole name stays.
                property.name = name.mid(name.lastIndexOf('.') + 1);
                for (const QByteArray &parameter : std::as_const(head)) {
                    const qsizetype equals = parameter.indexOf('=');
                    const QByteArray key = equals < 0 ? QByteArray() : parameter.left(equals).trimmed().toUpper();
                    const QByteArray value = unquoted(equals < 0 ? parameter : parameter.mid(equals + 1));
                    // vCard 2.1 allows the bare word QUOTED-PRINTABLE with no ENCODING= before it.
                    if (key == "ENCODING" || (key.isEmpty() && value.toUpper() == "QUOTED-PRINTABLE"))
                        property.encoding = value.toUpper();
                    else if (key == "CHARSET")
                        property.charset = value;
                }
                property.value = line.mid(start);
                return property;
            }
        }
    }
    return std::nullopt;
}

// For example =C3=A9 becomes the bytes 195 and 169 (12 * 16 + 3 and 10 * 16 + 9), one accented
// letter in UTF-8. An equals sign not followed by two hex digits is kept as it stands.
QByteArray decodedQuotedPrintable(const QByteArray &encoded)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '=' && i + 2 < encoded.size()) {
            const int high = hexDigitValue(encoded.at(i + 1));
            const int low = hexDigitValue(encoded.at(i + 2));
            if (high >= 0 && low >= 0) {
                decoded.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        decoded.append(c);
    }
    return decoded;
}

QString decodedText(const Property &property)
{
    const QByteArray bytes =
        property.encoding == "QUOTED-PRINTABLE" ? decodedQuotedPrintable(property.value) : property.value;
    if (!property.charset.isEmpty()) {
        QStringDecoder named(property.charset.constData());
        if (named.isValid())
            return named.decode(bytes);
    }
    // Cards without a character set are UTF-8 nearly always; older exports wrote Latin-1.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder converts only when its result becomes a QString, so hasError() has to be asked
    // after this assignment. Being stateless, it also counts a sequence cut off at the end as an
    // error.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString unescaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u'n' || next == u'N')
            result.append(u'\n');
        else if (next == u',' || next == u';' || next == u':' || next == u'\\')
            result.append(next);
        else
            result.append(c).append(next);
    }
    return result;
}

// The fields of a structured value (N, ORG), split at semicolons that are not escaped.
QStringList components(const QString &text)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            // The pair is copied whole so that an escaped semicolon does not split, and is
            // unescaped only after the split: Doe\;Roe;Ann gives "Doe;Roe" and "Ann".
            part.append(c).append(text.at(++i));
        } else if (c == u';') {
            parts.append(unescaped(part));
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(unescaped(part));
    return parts;
}

class CardBuilder {
public:
    // A repeated UID, FN, N or ORG replaces the one before it, while EMAIL and TEL add up in file
    // order. Other properties are ignored.
    void apply(const Property &property)
    {
        const QByteArray &name = property.name;
        if (name == "UID") {
            m_contact.identifier = unescaped(decodedText(property));
        } else if (name == "FN") {
            m_formattedName = unescaped(decodedText(property));
        } else if (name == "N") {
            const QStringList parts = components(decodedText(property));
            m_contact.familyName = parts.value(0);
            m_contact.givenName = parts.value(1);
        } else if (name == "ORG") {
            m_contact.organizationName = components(decodedText(property)).value(0);
        } else if (name == "EMAIL") {
            m_contact.emailAddresses.append(unescaped(decodedText(property)));
        } else if (name == "TEL") {
            QString number = unescaped(decodedText(property));
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number.remove(0, 4);
            m_contact.phoneNumbers.append(number);
        }
    }

    AddressBookContact finish()
    {
        // Cards without N, common since vCard 4.0, name the person only in FN.
        if (m_contact.givenName.trimmed().isEmpty() && m_contact.familyName.trimmed().isEmpty() &&
            !m_formattedName.trimmed().isEmpty()) {
            m_contact.givenName = m_formattedName;
            m_contact.familyName.clear();
        }
        return m_contact;
    }

private:
    AddressBookContact m_contact;
    QString m_formattedName;
};

// Tracks which card is open as logical lines arrive in file order. An AGENT property with an empty
// value may be followed by a whole nested card, whose properties are skipped so that they do not
// overwrite those of the card around it. finish() moves the list out, so it is called once, after
// the last line.
class CardParser {
public:
    void line(const QByteArray &text)
    {
        const std::optional<Property> property = parseProperty(text);
        if (!property)
            return;
        // The flag holds for just the next property. A line that does not parse, such as a blank
        // one, has returned above and leaves it set.
        const bool opensAgent = m_lastWasEmptyAgent;
        m_lastWasEmptyAgent = false;
        const bool isCardMarker = property->value.trimmed().toUpper() == "VCARD";
        if (property->name == "BEGIN" && isCardMarker) {
            if (!m_card) {
                m_card.emplace();
            } else if (opensAgent || m_agentDepth > 0) {
                ++m_agentDepth; // a vCard 2.1 agent's card inside this one
            } else {
                finishCard(); // the previous card lacks its end
                m_card.emplace();
            }
        } else if (property->name == "END" && isCardMarker) {
            // Inside an agent this END closes the innermost nested card; the outer card takes
            // properties again once the depth is back at 0. An END with no card open does nothing.
            if (m_agentDepth > 0)
                --m_agentDepth;
            else if (m_card)
                finishCard();
        } else if (m_card && m_agentDepth == 0) {
            m_card->apply(*property);
            m_lastWasEmptyAgent = property->name == "AGENT" && property->value.trimmed().isEmpty();
        }
    }

    QList<AddressBookContact> finish()
    {
        if (m_card)
            finishCard(); // a file cut short keeps what its last card holds
        return std::move(m_contacts);
    }

private:
    void finishCard()
    {
        m_contacts.append(m_card->finish());
        m_card.reset();
        m_agentDepth = 0;
    }

    QList<AddressBookContact> m_contacts;
    std::optional<CardBuilder> m_card;
    int m_agentDepth = 0;
    bool m_lastWasEmptyAgent = false;
};

// Whether a logical line's parameters ask for quoted-printable, looked for until its first colon has come.
class QuotedPrintableHead {
public:
    void reset()
    {
        m_known = false;
        m_searchedTo = 0;
    }

    // The answer is kept until reset(), and while no colon has come only the newly added part is
    // searched, so a value of many short lines is not scanned from its start each time.
    bool of(const QByteArray &logical)
    {
        if (!m_known) {
            // The line may have lost its last character (a soft break's "=") since the last look.
            const qsizetype colon = logical.indexOf(':', std::max<qsizetype>(0, m_searchedTo - 1));
            if (colon < 0) {
                m_searchedTo = logical.size();
                return false;
            }
            m_known = true;
            m_isQuotedPrintable = isQuotedPrintableHead(logical.left(colon + 1));
        }
        return m_isQuotedPrintable;
    }

private:
    bool m_known = false;
    bool m_isQuotedPrintable = false;
    qsizetype m_searchedTo = 0;
};

// A logical line is handed on only when the next physical line turns out not to continue it, so it
// waits in logical until then.
QList<AddressBookContact> readLines(QIODevice &device, bool utf16)
{
    LineSource source(device, utf16);
    QuotedPrintableHead head;
    CardParser parser;
    QByteArray logical;
    bool logicalOversized = false;
    bool haveLogical = false;
    QByteArray physical;
    bool oversized = false;
    bool first = true;

    const auto flush = [&] {
        if (haveLogical && !logicalOversized)
            parser.line(logical);
        haveLogical = false;
    };
    while (source.next(physical, oversized)) {
        if (first && physical.startsWith("\xEF\xBB\xBF"))
            physical.remove(0, 3);
        first = false;
        const bool folded = !physical.isEmpty() && (physical.at(0) == ' ' || physical.at(0) == '\t');
        // vCard 2.1 breaks quoted-printable values with a trailing "=" and no indent on the next line.
        const bool softBreak = haveLogical && logical.endsWith('=') && head.of(logical);
        if (haveLogical && (folded || softBreak)) {
            if (softBreak)
                logical.chop(1);
            // After a soft break a leading blank belongs to the value and stays; in a fold the one
            // blank is only the marker and goes. A value split as =C3= and =A9 joins to =C3=A9.
            const QByteArray continuation = folded && !softBreak ? physical.mid(1) : physical;
            // Past the limit the logical line stops growing and stays marked, so flush() drops it
            // whole instead of passing on a cut value.
            logicalOversized =
                logicalOversized || oversized || logical.size() + continuation.size() > VCardReader::maximumLineLength;
            if (!logicalOversized)
                logical += continuation;
            continue;
        }
        flush();
        logical = physical;
        logicalOversized = oversized;
        haveLogical = true;
        head.reset();
    }
    // The last line has no successor to push it out, so it is flushed here, before the parser
    // closes its last card.
    flush();
    return parser.finish();
}

} // namespace

QList<AddressBookContact> VCardReader::read(QIODevice &device)
{
    // Some exports from Windows are UTF-16.
    const QByteArray start = device.peek(2);
    // peek() leaves the two bytes in the device, so the decoder still meets the mark and learns
    // the byte order from it.
    return readLines(device, start == "\xFF\xFE" || start == "\xFE\xFF");
}

QList<AddressBookContact> VCardReader::read(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

} // namespace tomekeeper
