#pragma once

#include "services/imports/xmleventparser.h"

#include <QString>

#include <functional>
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
    // Hands each paragraph to consumer as soon as it ends instead of keeping it, so a document of millions
    // of paragraphs is never held as paragraphs all at once.
    void setParagraphConsumer(std::function<void(Paragraph &&)> consumer) { m_consumer = std::move(consumer); }

    void startElement(QStringView name, const QXmlStreamAttributes &attributes) override;
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

private:
    std::vector<Paragraph> m_paragraphs;
    std::function<void(Paragraph &&)> m_consumer;
    Paragraph m_currentRuns;
    QString m_currentRunText;
    bool m_currentRunIsItalic = false;
    bool m_isCapturingText = false;
    bool m_isInRunProperties = false;
};

} // namespace tomekeeper
