/*
 * Gathers the text inside the t elements of each si element and adds it to the list as the si
 * closes.
 */
#include "services/imports/sharedstringsparser.h"

#include <cstring>

namespace tomekeeper {

void SharedStringsParser::startElement(const char *name, const char **)
{
    if (std::strcmp(name, "si") == 0)
        m_currentString.clear();
    else if (std::strcmp(name, "t") == 0)
        m_isCapturingText = true;
}

void SharedStringsParser::characters(QByteArrayView text)
{
    if (m_isCapturingText)
        m_currentString.append(text.data(), size_t(text.size()));
}

void SharedStringsParser::endElement(const char *name)
{
    // An item without text is still added, because worksheet cells refer to items by position.
    if (std::strcmp(name, "t") == 0)
        m_isCapturingText = false;
    else if (std::strcmp(name, "si") == 0)
        m_strings.append(QString::fromUtf8(m_currentString.data(), qsizetype(m_currentString.size())));
}

} // namespace tomekeeper
