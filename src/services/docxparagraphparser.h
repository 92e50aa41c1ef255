#pragma once

#include "services/xmleventparser.h"

#include <QString>

#include <vector>

namespace tomekeeper {

// Reads the paragraphs of a Word document body (word/document.xml) as runs of text, each marked italic
// or not. Element names are matched with any prefix ("w:p", "x:p") or none.
class DocxParagraphParser : public XmlEventParser::Handler {
public:
    struct Run {
        QString text;
        bool isItalic = false;
    };
    using Paragraph = std::vector<Run>;

    bool parse(const QByteArray &xml) { return XmlEventParser::parse(xml, *this); }
    const std::vector<Paragraph> &paragraphs() const { return m_paragraphs; }

    void startElement(QStringView name, const QXmlStreamAttributes &attributes) override;
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

private:
    std::vector<Paragraph> m_paragraphs;
    Paragraph m_currentRuns;
    QString m_currentRunText;
    bool m_currentRunIsItalic = false;
    bool m_isCapturingText = false;
    bool m_isInRunProperties = false;
};

} // namespace tomekeeper
