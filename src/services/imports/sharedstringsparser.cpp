#include "services/imports/sharedstringsparser.h"

namespace tomekeeper {

void SharedStringsParser::startElement(QStringView name, const QXmlStreamAttributes &)
{
    if (name == QLatin1String("si"))
        m_currentString.clear();
    else if (name == QLatin1String("t"))
        m_isCapturingText = true;
}

void SharedStringsParser::characters(QStringView text)
{
    if (m_isCapturingText)
        m_currentString += text;
}

void SharedStringsParser::endElement(QStringView name)
{
    if (name == QLatin1String("t"))
        m_isCapturingText = false;
    else if (name == QLatin1String("si"))
        m_strings.append(m_currentString);
}

} // namespace tomekeeper
