#include "services/imports/docxparagraphparser.h"

namespace tomekeeper {

namespace {

// "w:p", any other prefix, or (where allowed) the bare name.
bool isTag(QStringView name, QLatin1StringView tag, bool bareAllowed = true)
{
    if (name == tag)
        return bareAllowed;
    return name.size() > tag.size() && name.endsWith(tag) && name[name.size() - tag.size() - 1] == u':';
}

// An italic element switches italics on unless its value says "0" or "false".
bool switchesItalicOn(const QXmlStreamAttributes &attributes)
{
    if (attributes.isEmpty())
        return true;
    QStringView value;
    if (attributes.hasAttribute(QLatin1String("w:val")))
        value = attributes.value(QLatin1String("w:val"));
    else if (attributes.hasAttribute(QLatin1String("val")))
        value = attributes.value(QLatin1String("val"));
    else
        return true;
    return value != QLatin1String("0") && value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

} // namespace

void DocxParagraphParser::startElement(QStringView name, const QXmlStreamAttributes &attributes)
{
    if (isTag(name, QLatin1String("p"))) {
        m_currentRuns.clear();
    } else if (isTag(name, QLatin1String("r"))) {
        m_currentRunText.clear();
        m_currentRunIsItalic = false;
    } else if (isTag(name, QLatin1String("rPr"))) {
        m_isInRunProperties = true;
    } else if (m_isInRunProperties && isTag(name, QLatin1String("i"))) {
        if (switchesItalicOn(attributes))
            m_currentRunIsItalic = true;
    } else if (isTag(name, QLatin1String("t"))) {
        m_isCapturingText = true;
    } else if (isTag(name, QLatin1String("tab"), false)) {
        m_currentRunText += u'\t';
    } else if (isTag(name, QLatin1String("br"), false)) {
        m_currentRunText += u'\n';
    }
}

void DocxParagraphParser::characters(QStringView text)
{
    if (m_isCapturingText)
        m_currentRunText += text;
}

void DocxParagraphParser::endElement(QStringView name)
{
    if (isTag(name, QLatin1String("rPr"))) {
        m_isInRunProperties = false;
    } else if (isTag(name, QLatin1String("t"))) {
        m_isCapturingText = false;
    } else if (isTag(name, QLatin1String("r"))) {
        if (!m_currentRunText.isEmpty())
            m_currentRuns.push_back({m_currentRunText, m_currentRunIsItalic});
        m_currentRunText.clear();
        m_currentRunIsItalic = false;
    } else if (isTag(name, QLatin1String("p"))) {
        if (m_consumer)
            m_consumer(std::move(m_currentRuns));
        else
            m_paragraphs.push_back(std::move(m_currentRuns));
        m_currentRuns.clear();
    }
}

} // namespace tomekeeper
