/*
 * Feeds vCard bytes to VCardReader::read and compares the contacts that come back. A table of
 * inputs covers the dialects, encodings and damaged forms the reader has to accept, each with the
 * exact contacts expected. Two further tests start from one sample, cutting it at each length and
 * damaging it at random, and check only what must hold for such input.
 */
#include "platform/contacts/vcardreader.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

using namespace tomekeeper;

namespace tomekeeper {

// Placed in the namespace of the contact type so that QCOMPARE finds it by argument lookup and
// prints the fields when two contacts differ. The returned array is allocated and QCOMPARE frees
// it.
char *toString(const AddressBookContact &c)
{
    return QTest::toString(QStringList{c.identifier, c.givenName, c.familyName, c.organizationName,
                                       c.emailAddresses.join(u'|'), c.phoneNumbers.join(u'|')}
                               .join(QStringLiteral(" / ")));
}

} // namespace tomekeeper

namespace {

// The defaults let a row name only the fields it expects to be filled; those left out must come
// back empty.
AddressBookContact contact(QString id, QString given, QString family, QString organization = {},
                           QStringList emails = {}, QStringList phones = {})
{
    return {std::move(id),           std::move(given),  std::move(family),
            std::move(organization), std::move(emails), std::move(phones)};
}

using Contacts = QList<AddressBookContact>;

// Two cards in two dialects. The second breaks its name in the middle with a quoted-printable soft
// break: "J=" at the line end joins "=C3=B6rg" to give "Jörg".
const QByteArray sample = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:one\r\nFN:Anna Schmidt\r\nN:Schmidt;Anna;;;\r\n"
                          "EMAIL;TYPE=HOME:anna@example.org\r\nTEL:+49 30 1234\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\r\n"
                          "=C3=B6rg\r\nORG:Acme\\, Inc.;Books\r\nEND:VCARD\r\n";

} // namespace

class TestVCardReader : public QObject {
    Q_OBJECT

private slots:
    void readsCards_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Contacts>("expected");

        // Unfolding removes the line break and exactly one blank after it: "exam" and "ple.org"
        // join as "example.org", and "+49 30" followed by a tab and "1234" becomes "+49 301234".
        // Only the first part of ORG is kept, and its escaped comma does not split it.
        QTest::newRow("3.0 folded and escaped")
            << QByteArray(
                   "BEGIN:VCARD\nVERSION:3.0\nUID:abc-1\nFN:Anna Maria Schmidt\nN:Schmidt;Anna;Maria;Dr.;\n"
                   "ORG:Acme\\, Inc.;Books\nEMAIL;TYPE=INTERNET,HOME:anna@exam\n ple.org\n"
                   "EMAIL:second@example.org\nTEL;TYPE=CELL:+49 30\n\t1234\nNOTE:one\\ntwo\\; three\nEND:VCARD\n")
            << Contacts{contact("abc-1", "Anna", "Schmidt", "Acme, Inc.", {"anna@example.org", "second@example.org"},
                                {"+49 301234"})};
        // Without an N line the whole of FN becomes the given name and the family name stays
        // empty. The "tel:" scheme is cut from the number.
        QTest::newRow("4.0 name only in FN, tel URI, CRLF")
            << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bj\xC3\xB6rn \xC3\x98st\r\n"
                          "TEL;VALUE=uri;TYPE=cell:tel:+1-555-0100\r\nEND:VCARD\r\n")
            << Contacts{contact("", "Björn Øst", "", {}, {}, {"+1-555-0100"})};
        QTest::newRow("empty N gives way to FN")
            << QByteArray("BEGIN:VCARD\nN:;;;;\nFN:Kim\nEND:VCARD\n") << Contacts{contact("", "Kim", "")};
        // The email line names the encoding without "ENCODING=", as version 2.1 allows, and still
        // has to be decoded: "a=3Db" becomes "a=b".
        QTest::newRow("2.1 quoted-printable with soft break")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\n"
                          "=C3=B6rg\nTEL;WORK;VOICE:555-0101\nEMAIL;INTERNET;QUOTED-PRINTABLE:a=3Db@example.org\n"
                          "END:VCARD\n")
            << Contacts{contact("", "Jörg", "Müller", {}, {"a=b@example.org"}, {"555-0101"})};
        QTest::newRow("2.1 Latin-1 character set")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=ISO-8859-1:Mu\xF1oz;Jos\xE9\nEND:VCARD\n")
            << Contacts{contact("", "José", "Muñoz")};
        // These bytes are not valid UTF-8 and no character set is named, so they have to be read
        // as Latin-1.
        QTest::newRow("undeclared Latin-1 bytes")
            << QByteArray("BEGIN:VCARD\nN:G\xF6tz;Ren\xE9\nEND:VCARD\n") << Contacts{contact("", "René", "Götz")};
        // The colon and semicolon inside the quoted label must not end the parameters, and the
        // "item1." prefix is not part of the property name. The byte order mark is a separate
        // literal because the "b" of "begin" would otherwise be taken as another hex digit.
        QTest::newRow("groups, lower case, quoted parameters, BOM")
            << QByteArray("\xEF\xBB\xBF"
                          "begin:vcard\nitem1.email;type=pref;X-LABEL=\"a:b;c\":q@example.org\n"
                          "item1.X-ABLabel:other\nn:Lee;Ada\nend:vcard\n")
            << Contacts{contact("", "Ada", "Lee", {}, {"q@example.org"})};
        QTest::newRow("several cards, text around them")
            << QByteArray("junk before\nBEGIN:VCARD\nN:A;One\nEND:VCARD\nFN:stray\n\nBEGIN:VCARD\nN:B;Two\nEND:VCARD\n")
            << Contacts{contact("", "One", "A"), contact("", "Two", "B")};
        // The end of the data closes an open card, and even the unfinished last line counts.
        QTest::newRow("last card cut short")
            << QByteArray("BEGIN:VCARD\nN:A;One\nEND:VCARD\nBEGIN:VCARD\nN:B;Two\nEMAIL:two@exa")
            << Contacts{contact("", "One", "A"), contact("", "Two", "B", {}, {"two@exa"})};
        QTest::newRow("card without END before the next")
            << QByteArray("BEGIN:VCARD\nN:A;One\nBEGIN:VCARD\nN:B;Two\nEND:VCARD\n")
            << Contacts{contact("", "One", "A"), contact("", "Two", "B")};
        // The inner card is dropped whole: its name and email do not reach the outer card, and its
        // END does not close it. The email after it still belongs to the outer card.
        QTest::newRow("2.1 agent card inside a card")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN:Boss;Big\nAGENT:\nBEGIN:VCARD\nN:Helper;Hal\nEMAIL:hal@x.org\n"
                          "END:VCARD\nEMAIL:big@x.org\nEND:VCARD\n")
            << Contacts{contact("", "Big", "Boss", {}, {"big@x.org"})};
        // In the second bad line the colon stands after an opening quote that is never closed, so
        // it does not count as a separator.
        QTest::newRow("lines without a colon are skipped")
            << QByteArray("BEGIN:VCARD\nN;broken\nEMAIL\"unclosed:x\nN:C;Cy\nEND:VCARD\n")
            << Contacts{contact("", "Cy", "C")};
        // Two ways to exceed the limit: one physical line ten bytes and a header beyond it, then a
        // note whose 2000 folded pieces add up to two million characters. The name between them
        // and the email after them must survive.
        QByteArray photo = "BEGIN:VCARD\nPHOTO;ENCODING=b:";
        photo += QByteArray(VCardReader::maximumLineLength + 10, 'A');
        photo += "\nN:D;Dee\nNOTE:";
        for (int i = 0; i < 2000; ++i)
            photo += "\n " + QByteArray(1000, 'x'); // folded into one over-long logical line
        photo += "\nEMAIL:dee@example.org\nEND:VCARD\n";
        QTest::newRow("over-long lines skipped") << photo << Contacts{contact("", "Dee", "D", {}, {"dee@example.org"})};
        QByteArray utf16;
        const QString text = QStringLiteral("BEGIN:VCARD\r\nN:Żak;Ola\r\nEND:VCARD\r\n");
        utf16.append("\xFF\xFE");
        // The size is doubled because each UTF-16 unit takes two bytes.
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 export") << utf16 << Contacts{contact("", "Ola", "Żak")};
        // 3 << 19 is 1572864 characters, or twice as many bytes in UTF-16.
        const QString wide = QStringLiteral("BEGIN:VCARD\r\nPHOTO:") + QString(3 << 19, u'Ł') +
                             QStringLiteral("\r\nN:Żak;Ola\r\nEMAIL:ola@example.org\r\nEND:VCARD\r\n");
        QByteArray wideLine("\xFE\xFF");
        // The high byte of each unit goes first, to match the FE FF mark in front.
        for (const QChar c : wide)
            wideLine.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 big-endian with an over-long line")
            << wideLine << Contacts{contact("", "Ola", "Żak", {}, {"ola@example.org"})};
        // A long line with no colon whose every continuation ends in "=", as a soft break would.
        QByteArray softBreaks = "BEGIN:VCARD\nN:A;Al\n" + QByteArray(500000, 'X') + "=";
        // Going over the head of 500000 bytes again for each of the 100000 continuations would
        // touch about 50 billion bytes, so the reader must not start afresh with each one.
        for (int i = 0; i < 100000; ++i)
            softBreaks += "\n =";
        softBreaks += "\nEMAIL:al@example.org\nEND:VCARD\n";
        QTest::newRow("many folded lines after a long head")
            << softBreaks << Contacts{contact("", "Al", "A", {}, {"al@example.org"})};
        QTest::newRow("nothing") << QByteArray() << Contacts{};
    }
    void readsCards()
    {
        QFETCH(QByteArray, data);
        QFETCH(Contacts, expected);
        const Contacts contacts = VCardReader::read(data);
        // Compared first, because the loop below indexes both lists with the same counter.
        QCOMPARE(contacts.size(), expected.size());
        for (qsizetype i = 0; i < contacts.size(); ++i)
            QCOMPARE(contacts[i], expected[i]);
    }

    // Every prefix of a file is a file cut short: it yields at most its cards and the first keeps its name.
    void everyTruncationReadsWhatItHas()
    {
        for (qsizetype length = 0; length <= sample.size(); ++length) {
            const Contacts contacts = VCardReader::read(sample.left(length));
            QVERIFY(contacts.size() <= 2);
            // Beyond this point the N line before EMAIL is complete, so the first card exists and
            // has its name; for shorter cuts first() could meet an empty list.
            if (length > sample.indexOf("EMAIL"))
                QCOMPARE(contacts.first().givenName, QStringLiteral("Anna"));
        }
        const Contacts whole = VCardReader::read(sample);
        QCOMPARE(whole.size(), 2);
        QCOMPARE(whole[1].givenName, QStringLiteral("Jörg"));
        QCOMPARE(whole[1].organizationName, QStringLiteral("Acme, Inc."));
    }

    void damagedInputNeverBreaksTheReader()
    {
        // Random damage with the characters the grammar cares about; the sanitizers watch the memory.
        QRandomGenerator random(20260504);
        const QByteArray special = ":;=\\\"\r\n \t,.";
        for (int round = 0; round < 3000; ++round) {
            // Two copies give four cards, so damage in one can spill over into the cards after it.
            QByteArray data = sample + sample;
            const int edits = 1 + int(random.bounded(12));
            // Deletions can use up the data, and there is no valid position to draw in an empty
            // array.
            for (int e = 0; e < edits && !data.isEmpty(); ++e) {
                const qsizetype at = random.bounded(data.size());
                // The four kinds of damage are replacing a byte with a special character,
                // inserting an arbitrary byte, deleting one to eight bytes, and copying up to 40
                // bytes to another place, which can repeat or split whole BEGIN and END lines.
                switch (random.bounded(4)) {
                case 0:
                    data[at] = special.at(random.bounded(special.size()));
                    break;
                case 1:
                    data.insert(at, char(random.bounded(256)));
                    break;
                case 2:
                    data.remove(at, 1 + random.bounded(8));
                    break;
                default:
                    data.insert(at, data.mid(random.bounded(data.size()), 40));
                }
            }
            const Contacts contacts = VCardReader::read(data);
            // Random damage has no exact expected result, so this is only a loose upper bound; the
            // main point is that each round returns.
            QVERIFY(contacts.size() <= data.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestVCardReader)
#include "tst_vcardreader.moc"
