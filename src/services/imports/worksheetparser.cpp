#include "services/imports/worksheetparser.h"

namespace tomekeeper {

namespace {

QStringView leadingLetters(QStringView reference)
{
    qsizetype end = 0;
    while (end < reference.size() && reference[end].isLetter())
        ++end;
    return reference.first(end);
}

// A whole number written with an optional sign and decimal digits only, that fits 64 bits.
std::optional<qint64> wholeNumber(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

WorksheetParser::WorksheetParser(QStringList sharedStrings)
    : m_sharedStrings(std::move(sharedStrings))
{
}

void WorksheetParser::startElement(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (name == QLatin1String("row")) {
        m_currentRow = Row();
    } else if (name == QLatin1String("c")) {
        const QStringView column = leadingLetters(attributes.value(QLatin1String("r")));
        if (column != m_currentColumn)
            m_currentColumn = column.toString();
        m_currentCellIsSharedString = attributes.value(QLatin1String("t")) == QLatin1String("s");
        m_currentValue.clear();
    } else if (name == QLatin1String("v")) {
        m_isCapturingValue = true;
        m_currentValue.clear();
    } else if (name == QLatin1String("is")) {
        m_isInInlineString = true;
        m_currentValue.clear();
    } else if (m_isInInlineString && name == QLatin1String("t")) {
        m_isCapturingValue = true;
    }
}

void WorksheetParser::characters(QStringView text)
{
    if (m_isCapturingValue)
        m_currentValue += text;
}

void WorksheetParser::endElement(QStringView name)
{
    if (name == QLatin1String("v")) {
        m_isCapturingValue = false;
    } else if (m_isInInlineString && name == QLatin1String("t")) {
        m_isCapturingValue = false;
    } else if (name == QLatin1String("is")) {
        m_isInInlineString = false;
    } else if (name == QLatin1String("c")) {
        if (m_currentColumn.isEmpty())
            return;
        m_currentRow.hasCells = true;
        std::optional<QString> *cell = m_currentColumn == u"A"   ? &m_currentRow.a
                                       : m_currentColumn == u"B" ? &m_currentRow.b
                                                                 : nullptr;
        if (!cell)
            return;
        *cell = m_currentValue;
        if (m_currentCellIsSharedString) {
            const auto index = wholeNumber(m_currentValue);
            if (index && *index >= 0 && *index < m_sharedStrings.size())
                *cell = m_sharedStrings[qsizetype(*index)];
        }
    } else if (name == QLatin1String("row")) {
        if (m_currentRow.hasCells)
            m_rows.push_back(std::move(m_currentRow));
        m_currentRow = Row();
    }
}

} // namespace tomekeeper
