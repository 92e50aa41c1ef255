/*
 * Runs small XML documents through the parser and compares both its outcome and the handler events
 * it delivered on the way. The recorder turns those events back into one line of text, so a row
 * can state the expected sequence as a plain byte string. One table holds documents that must
 * parse completely. The other holds refused and malformed ones, with the events that still arrive
 * before parsing ends.
 */
#include "platform/files/expatparser.h"

#include <QStringDecoder>
#include <QtTest>

using namespace tomekeeper;

namespace {

// Writes the events as one line of text: <name a=v>, text pieces joined, </name>.
class Recorder : public ExpatParser::Handler {
public:
    QByteArray events;
    // Name of the element at which the recorder asks the parser to stop. Its start tag is recorded
    // first, so it still shows in the events.
    QByteArray stopAt;

    bool startElement(const char *name, const char **attributes) override
    {
        events += '<';
        events += name;
        // The array is flat, name then value, and ends with a null pointer, hence the step of two.
        for (const char **attribute = attributes; *attribute; attribute += 2)
            events += ' ' + QByteArray(attribute[0]) + '=' + QByteArray(attribute[1]);
        events += '>';
        return stopAt != name;
    }
    // The length is needed because expat does not end the text with a null byte, and it may
    // deliver one run in several pieces.
    void characters(const char *text, int length) override { events += QByteArray(text, length); }
    void endElement(const char *name) override { events += "</" + QByteArray(name) + '>'; }
};

QByteArray utf16(const QString &text)
{
    // The byte order mark at the front tells the parser which way round the two-byte units are.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

// The XML of Word and Excel packages through libexpat: events as written, only the predefined entities.
class TestExpatParser : public QObject {
    Q_OBJECT

private slots:
    void reportsEventsAsWritten_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("events");
        QTest::newRow("prefixes kept, no namespaces")
            << QByteArray(R"(<w:document xmlns:w="urn:w"><w:t xml:space="preserve"> a </w:t></w:document>)")
            << QByteArray("<w:document xmlns:w=urn:w><w:t xml:space=preserve> a </w:t></w:document>");
        // References come out as UTF-8: &#233; becomes C3 A9 and &#x2014; becomes E2 80 94. Inside
        // CDATA, &x; is plain text, so it is no undeclared entity.
        QTest::newRow("predefined entities and character references")
            << QByteArray("<t a=\"&quot;&#233;\">&lt;&amp;&gt;&apos;&#x2014;<![CDATA[&x;]]></t>")
            << QByteArray("<t a=\"\xC3\xA9><&>'\xE2\x80\x94&x;</t>");
        QTest::newRow("line ends and attribute spaces normalised")
            << QByteArray("<t a=\"1\t2\">x\r\ny</t>") << QByteArray("<t a=1 2>x\ny</t>");
        QTest::newRow("UTF-16 with a byte order mark")
            << utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>\u00C9lan \u2014</t>"))
            << QByteArray("<t>\xC3\x89lan \xE2\x80\x94</t>");
    }

    void reportsEventsAsWritten()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, events);
        Recorder recorder;
        QCOMPARE(ExpatParser::parse(xml, recorder), ExpatParser::Outcome::WellFormed);
        QCOMPARE(recorder.events, events);
    }

    void refuses_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("eventsBefore");
        QTest::addColumn<ExpatParser::Outcome>("outcome");
        using enum ExpatParser::Outcome;
        QTest::newRow("document type, before its declarations")
            << QByteArray(R"(<!DOCTYPE d [<!ENTITY e "Entity">]><d>&e;</d>)") << QByteArray() << Refused;
        QTest::newRow("document type without a subset")
            << QByteArray(R"(<!DOCTYPE d SYSTEM "d.dtd"><d/>)") << QByteArray() << Refused;
        // Events already delivered are not taken back: "<d>a" has been reported by the time the
        // entity fails, so a handler must cope with a partial document.
        QTest::newRow("undeclared entity") << QByteArray("<d>a&e;</d>") << QByteArray("<d>a") << Malformed;
        QTest::newRow("unclosed element") << QByteArray("<d><e></e>") << QByteArray("<d><e></e>") << Malformed;
        QTest::newRow("content after the root") << QByteArray("<d/><e/>") << QByteArray("<d></d>") << Malformed;
        QTest::newRow("empty") << QByteArray() << QByteArray() << Malformed;
        // After the handler returns false neither the text x, the element e nor any end tag is
        // reported.
        QTest::newRow("stopped by the handler")
            << QByteArray("<d><stop>x<e/></stop></d>") << QByteArray("<d><stop>") << Refused;
    }

    void refuses()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, eventsBefore);
        QFETCH(ExpatParser::Outcome, outcome);
        Recorder recorder;
        recorder.stopAt = "stop";
        QCOMPARE(ExpatParser::parse(xml, recorder), outcome);
        QCOMPARE(recorder.events, eventsBefore);
    }
};

QTEST_GUILESS_MAIN(TestExpatParser)
#include "tst_expatparser.moc"
