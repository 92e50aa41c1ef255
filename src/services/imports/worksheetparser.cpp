/*
 * Turns worksheet XML events into rows holding the texts of columns A and B. A cell's reference
 * and type are taken when it opens, its value is gathered from v or inline t elements, and the
 * cell is settled when it closes; its row joins the list when the row closes. With the
 * shared-strings table given at construction, cells are looked up at once. Otherwise they keep
 * their index, and resolveSharedStrings must run after parsing and before the texts are used.
 */
#include "services/imports/worksheetparser.h"

#include <cstring>
#include <limits>

namespace tomekeeper {

namespace {

using Column = WorksheetParser::Column;

// A template so that the Latin-1 view of a plain reference and the UTF-16 view of a decoded one go
// through the same comparison.
template <typename Letters> Column columnNamed(Letters letters)
{
    if (letters.isEmpty())
        return Column::None;
    if (letters == QLatin1StringView("A"))
        return Column::A;
    return letters == QLatin1StringView("B") ? Column::B : Column::Other;
}

// The leading letters of a cell reference (B12 gives B); letters beyond ASCII count too.
Column columnOf(const char *reference)
{
    if (!reference)
        return Column::None;
    qsizetype end = 0;
    while ((reference[end] >= 'A' && reference[end] <= 'Z') || (reference[end] >= 'a' && reference[end] <= 'z'))
        ++end;
    // Stopping at an ASCII byte means the letters are complete, with no decoding needed: B12 stops
    // at the 1 and AA3 gives Other.
    if (uchar(reference[end]) < 0x80)
        return columnNamed(QLatin1StringView(reference, end));
    const QString text = QString::fromUtf8(reference);
    end = 0;
    while (end < text.size() && text[end].isLetter())
        ++end;
    return columnNamed(QStringView(text).first(end));
}

// The value of the attribute name, or null when the element has none.
const char *attributeValue(const char **attributes, const char *name)
{
    // The array alternates names and values and ends with a null name.
    for (const char **attribute = attributes; *attribute; attribute += 2) {
        if (std::strcmp(attribute[0], name) == 0)
            return attribute[1];
    }
    return nullptr;
}

// A whole number written with an optional sign and decimal digits only, that fits 64 bits.
std::optional<qint64> wholeNumber(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, so value never overflows: after 922337203685477580 a final 7
        // still fits, while an 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Whether the index reads back as the very text it was written in, so that only the number need be kept.
bool isPlainlyWritten(std::string_view text)
{
    // "7" and "0" pass; "07" and "+7" do not, as QString::number would write them differently.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' && (text[0] != '0' || text.size() == 1);
}

bool named(const char *name, const char *tag)
{
    return std::strcmp(name, tag) == 0;
}

} // namespace

WorksheetParser::WorksheetParser(QStringList sharedStrings)
    : m_sharedStrings(std::move(sharedStrings))
{
}

// The flag tells a table still to come from one that is merely empty.
WorksheetParser::WorksheetParser()
    : m_hasSharedStrings(false)
{
}

void WorksheetParser::resolveSharedStrings(const QStringList &sharedStrings)
{
    const auto resolve = [&sharedStrings](std::optional<QString> &cell, qint64 &index) {
        if (index < 0)
            return;
        // An empty cell here stands for a plainly written index. With five strings in the table,
        // "9" is rebuilt from the number, while "09" was kept as text and stays.
        if (index < sharedStrings.size())
            cell = sharedStrings[qsizetype(index)];
        else if (cell->isEmpty())
            cell = QString::number(index);
        // Marks the cell as settled, so a second call leaves it alone.
        index = -1;
    };
    for (Row &row : m_rows) {
        resolve(row.a, row.aSharedIndex);
        resolve(row.b, row.bSharedIndex);
    }
}

void WorksheetParser::startElement(const char *name, const char **attributes)
{
    if (named(name, "row")) {
        m_currentRow = Row();
    } else if (named(name, "c")) {
        m_currentColumn = columnOf(attributeValue(attributes, "r"));
        const char *type = attributeValue(attributes, "t");
        m_currentCellIsSharedString = type && named(type, "s");
        m_currentValue.clear();
    } else if (named(name, "v")) {
        m_isCapturingValue = true;
        m_currentValue.clear();
    } else if (named(name, "is")) {
        m_isInInlineString = true;
        m_currentValue.clear();
    } else if (m_isInInlineString && named(name, "t")) {
        // The value is not cleared here, so the texts of several t elements in one inline string
        // join up.
        m_isCapturingValue = true;
    }
}

void WorksheetParser::characters(QByteArrayView text)
{
    if (m_isCapturingValue)
        m_currentValue.append(text.data(), size_t(text.size()));
}

void WorksheetParser::endElement(const char *name)
{
    if (named(name, "v")) {
        m_isCapturingValue = false;
    } else if (m_isInInlineString && named(name, "t")) {
        m_isCapturingValue = false;
    } else if (named(name, "is")) {
        m_isInInlineString = false;
    } else if (named(name, "c")) {
        // A cell without a usable reference does not even make its row count.
        if (m_currentColumn == Column::None)
            return;
        m_currentRow.hasCells = true;
        if (m_currentColumn == Column::Other)
            return;
        std::optional<QString> &cell = m_currentColumn == Column::A ? m_currentRow.a : m_currentRow.b;
        qint64 &sharedIndex = m_currentColumn == Column::A ? m_currentRow.aSharedIndex : m_currentRow.bSharedIndex;
        // Clears the index an earlier cell of the same column may have left in this row.
        sharedIndex = -1;
        const auto index = m_currentCellIsSharedString ? wholeNumber(m_currentValue) : std::nullopt;
        if (index && *index >= 0) {
            if (m_hasSharedStrings && *index < m_sharedStrings.size()) {
                cell = m_sharedStrings[qsizetype(*index)];
                return;
            }
            if (!m_hasSharedStrings) {
                // An index past the end of the table to come keeps the text it was written in.
                sharedIndex = *index;
                if (isPlainlyWritten(m_currentValue)) {
                    cell = QString();
                    return;
                }
            }
        }
        // Reached by ordinary values, by shared-string cells whose value is no index in a known
        // table, and by indexes not plainly written. A cell without a value becomes an empty text,
        // not an absent one.
        cell = QString::fromUtf8(m_currentValue.data(), qsizetype(m_currentValue.size()));
    } else if (named(name, "row")) {
        // Rows without a counted cell are left out, so positions in the list need not match the
        // sheet's row numbers.
        if (m_currentRow.hasCells)
            m_rows.push_back(std::move(m_currentRow));
        m_currentRow = Row();
    }
}

} // namespace tomekeeper
