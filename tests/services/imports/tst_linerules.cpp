/*
 * Pins down how one line of a book list becomes a title and an author, mostly as tables of a line
 * and its expected result. The functions under test are called without an object and with text
 * only, so there is nothing to set up between tests. Stripping a list marker, splitting the line,
 * cleaning an author and putting a name in order are tested one by one; plainTextLines() then runs
 * whole text through parseText(). Many rows come in pairs on either side of a limit, so a change
 * to one rule tends to show up in its neighbour.
 */
#include "services/imports/documentimportservice.h"

#include <QtTest>

using namespace tomekeeper;

namespace {
// "title / author", or the bare title when there is no author.
QString shown(const ParsedBookEntry &entry)
{
    // An author that is present but empty would show as "title / ", so the rows can tell it from
    // no author.
    return entry.author ? entry.title + QStringLiteral(" / ") + *entry.author : entry.title;
}
} // namespace

// The rules that turn one line of a book list into a title and an author.
class TestLineRules : public QObject {
    Q_OBJECT

private slots:
    void stripLeadingListMarker_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        const QString hobbit = QStringLiteral("The Hobbit");
        QTest::newRow("bullet") << QStringLiteral("\u2022 The Hobbit") << hobbit;
        QTest::newRow("hyphen") << QStringLiteral("- The Hobbit") << hobbit;
        // A bullet needs no space after it, whereas a number with its mark does, as "1.Title"
        // below shows.
        QTest::newRow("white bullet") << QStringLiteral("\u25E6The Hobbit") << hobbit;
        QTest::newRow("paren") << QStringLiteral("12) The Hobbit") << hobbit;
        QTest::newRow("dot") << QStringLiteral("3. The Hobbit") << hobbit;
        QTest::newRow("colon") << QStringLiteral("4: The Hobbit") << hobbit;
        // The dash counts as a list mark only when it touches the number. In "5 - The Hobbit" it
        // is left for splitTitleAndAuthor(), which reads "5" as the title.
        QTest::newRow("dash") << QStringLiteral("5- The Hobbit") << hobbit;
        // One bullet and then one number may both go. The other way round, only the number goes
        // and the bullet stays.
        QTest::newRow("bullet then number") << QStringLiteral("\u2022 2. The Hobbit") << hobbit;
        // Digits of other scripts count as digits, and a no-break space counts as the space after
        // the mark.
        QTest::newRow("other digits and a no-break space") << QStringLiteral("\u0663.\u00A0The Hobbit") << hobbit;
        QTest::newRow("space before the dash") << QStringLiteral("5 - The Hobbit") << QStringLiteral("5 - The Hobbit");
        QTest::newRow("number then bullet")
            << QStringLiteral("1. \u2022 The Hobbit") << QStringLiteral("\u2022 The Hobbit");
        // Two digits, as in "12)", are a list number, but four are kept because they may well be a
        // title.
        QTest::newRow("four digits") << QStringLiteral("1984. A Novel") << QStringLiteral("1984. A Novel");
        QTest::newRow("decimal") << QStringLiteral("3.14 Pi") << QStringLiteral("3.14 Pi");
        QTest::newRow("no space after the mark") << QStringLiteral("1.Title") << QStringLiteral("1.Title");
        // A bullet carrying a combining mark is another character, not a bullet.
        QTest::newRow("bullet with a mark") << QStringLiteral("\u2022\u0301 x") << QStringLiteral("\u2022\u0301 x");
        // Nothing is left of such a line, and callers have to cope with the empty text.
        QTest::newRow("only a bullet") << QStringLiteral("\u2022") << QString();
    }

    void stripLeadingListMarker()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(DocumentImportService::stripLeadingListMarker(line), expected);
    }

    void splitTitleAndAuthor_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("em dash") << QStringLiteral("Emma \u2014 Jane Austen") << QStringLiteral("Emma / Jane Austen");
        QTest::newRow("en dash") << QStringLiteral("Emma \u2013 Jane Austen") << QStringLiteral("Emma / Jane Austen");
        // The author part also goes through the "last, first" rule, so callers get it in reading
        // order.
        QTest::newRow("hyphen, last name first")
            << QStringLiteral("Emma - Austen, Jane") << QStringLiteral("Emma / Jane Austen");
        QTest::newRow("number kept") << QStringLiteral("5 - The Hobbit") << QStringLiteral("5 / The Hobbit");
        // Splitting at the leading en dash would leave an empty title, so the hyphen further on is
        // used and the en dash stays in the title.
        QTest::newRow("empty title tries the next dash")
            << QStringLiteral(" \u2013 Emma - Jane Austen") << QStringLiteral("\u2013 Emma / Jane Austen");
        // The dash is dropped when no author follows it, while the trailing comma in a later row
        // is kept as part of the title.
        QTest::newRow("dash with nothing after") << QStringLiteral("Emma \u2014 ") << QStringLiteral("Emma");
        // The first free-standing "by" divides the line, so a later one stays inside the author.
        QTest::newRow("first by") << QStringLiteral("Stand by Me by Stephen King")
                                  << QStringLiteral("Stand / Me by Stephen King");
        QTest::newRow("by inside a word") << QStringLiteral("Standby") << QStringLiteral("Standby");
        QTest::newRow("BY") << QStringLiteral("Emma BY Jane Austen") << QStringLiteral("Emma / Jane Austen");
        QTest::newRow("parenthesis") << QStringLiteral("The Hobbit (J.R.R. Tolkien)")
                                     << QStringLiteral("The Hobbit / J.R.R. Tolkien");
        // Only the last pair of parentheses is read as the author, which leaves a year before it
        // in the title.
        QTest::newRow("last parenthesis")
            << QStringLiteral("Dune (1965) (Frank Herbert)") << QStringLiteral("Dune (1965) / Frank Herbert");
        // Without text before the parenthesis there would be no title, so the line stays whole.
        QTest::newRow("parenthesis alone") << QStringLiteral("(Anonymous)") << QStringLiteral("(Anonymous)");
        QTest::newRow("comma") << QStringLiteral("Pride and Prejudice, Jane Austen")
                               << QStringLiteral("Pride and Prejudice / Jane Austen");
        // A comma is the weakest sign of an author. After a one-word title, an "and" or "&" in the
        // rest speaks for a longer title, so the line is not split.
        QTest::newRow("one-word title and and")
            << QStringLiteral("Eats, Shoots and Leaves") << QStringLiteral("Eats, Shoots and Leaves");
        QTest::newRow("one-word title and &")
            << QStringLiteral("Love, Death & Robots") << QStringLiteral("Love, Death & Robots");
        // With two words before the comma, the same "and" is taken to join two authors.
        QTest::newRow("longer title and AND")
            << QStringLiteral("Our Poems, Ann AND Bo") << QStringLiteral("Our Poems / Ann AND Bo");
        // The title part has two words here, so the "and" rule does not hold the split back; the
        // word "the" after the comma does.
        QTest::newRow("stop word") << QStringLiteral("The Lion, the Witch and the Wardrobe")
                                   << QStringLiteral("The Lion, the Witch and the Wardrobe");
        // Seven words after the comma are too many for an author; the next row shows that six
        // still pass.
        QTest::newRow("seven words") << QStringLiteral("Poems, Anne Beth Cara Dana Ella Faye Gwen")
                                     << QStringLiteral("Poems, Anne Beth Cara Dana Ella Faye Gwen");
        QTest::newRow("six words") << QStringLiteral("Poems, Anne Beth Cara Dana Ella Faye")
                                   << QStringLiteral("Poems / Anne Beth Cara Dana Ella Faye");
        QTest::newRow("trailing comma") << QStringLiteral("Emma,") << QStringLiteral("Emma,");
        QTest::newRow("plain") << QStringLiteral("Middlemarch") << QStringLiteral("Middlemarch");
    }

    void splitTitleAndAuthor()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(shown(DocumentImportService::splitTitleAndAuthor(line)), expected);
    }

    void normalizedAuthor_data()
    {
        QTest::addColumn<std::optional<QString>>("author");
        QTest::addColumn<std::optional<QString>>("expected");
        // For names that must come back unchanged; the text doubles as the row's name.
        const auto same = [](const char *text) {
            QTest::newRow(text) << std::optional<QString>(QString::fromUtf8(text))
                                << std::optional<QString>(QString::fromUtf8(text));
        };
        QTest::newRow("last, first") << std::optional<QString>(QStringLiteral("Austen, Jane"))
                                     << std::optional<QString>(QStringLiteral("Jane Austen"));
        QTest::newRow("trimmed") << std::optional<QString>(QStringLiteral(" \tAusten ,  Jane \n"))
                                 << std::optional<QString>(QStringLiteral("Jane Austen"));
        // Names are turned round only at a single comma. Two commas leave the text as it is.
        same("King, Martin Luther, Jr.");
        // A single comma is not enough either: what follows must not be a suffix such as "Jr.",
        // "PhD", "III" or "M.D.", or the result would be "Jr. Martin Luther King".
        same("Martin Luther King, Jr.");
        same("Smith, PhD");
        same("Smith, III");
        same("Smith, M.D.");
        // With one side of the comma empty there is nothing to swap, and the comma stays.
        same("Austen,");
        same(", Jane");
        same("Jane Austen");
        // White space alone becomes no author, so later code meets a single form of "unknown".
        QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" \n ")) << std::optional<QString>();
        QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    }

    void normalizedAuthor()
    {
        QFETCH(std::optional<QString>, author);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(ParsedBookEntry::normalizedAuthor(author), expected);
    }

    void cleanTrailingAuthor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parentheses") << QStringLiteral("(Jane Austen)") << QStringLiteral("Jane Austen");
        // The brackets come off first, which brings "by" to the front, where it is then removed.
        QTest::newRow("brackets and by") << QStringLiteral("[by Jane Austen]") << QStringLiteral("Jane Austen");
        QTest::newRow("By") << QStringLiteral(" By Jane Austen\n") << QStringLiteral("Jane Austen");
        QTest::newRow("em dash") << QStringLiteral("\u2014 Jane Austen") << QStringLiteral("Jane Austen");
        QTest::newRow("several marks") << QStringLiteral("-, : Jane") << QStringLiteral("Jane");
        // "by" must be a word of its own, or this name would lose its first two letters.
        QTest::newRow("Byron") << QStringLiteral("Byron") << QStringLiteral("Byron");
        // "by" is looked for before the punctuation is stripped, so one that only then reaches the
        // front is kept.
        QTest::newRow("by after punctuation stays") << QStringLiteral(", by Jane") << QStringLiteral("by Jane");
        QTest::newRow("lone parenthesis") << QStringLiteral("(") << QStringLiteral("(");
        // One pair of parentheses is removed, not as many as there are.
        QTest::newRow("unwrapped once") << QStringLiteral("((Jane))") << QStringLiteral("(Jane)");
        QTest::newRow("blank") << QStringLiteral("  ") << QString();
    }

    void cleanTrailingAuthor()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DocumentImportService::cleanTrailingAuthor(text), expected);
    }

    // Lines left with fewer than two characters are dropped: the empty one, "X" and the lone "-".
    // The accented letter is two code units but one visible character, so it goes too, while "OK"
    // just passes. The repeated Emma is kept, since parseText() does not look for duplicates.
    void plainTextLines()
    {
        // Windows line ends, blank and one-character lines, a duplicate, a bullet made of a mark only.
        const QString text = QStringLiteral("Emma \u2014 Jane Austen\r\n\r\nX\r\n  \u2022 Dune, Frank Herbert\r\n"
                                            "Emma \u2014 Jane Austen\u2028-\n\u00E9\u0301\nOK");
        QStringList lines;
        for (const auto &entry : DocumentImportService::parseText(text))
            lines.append(shown(entry));
        QCOMPARE(lines, QStringList({"Emma / Jane Austen", "Dune / Frank Herbert", "Emma / Jane Austen", "OK"}));
    }
};

// Text functions need no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLineRules)
#include "tst_linerules.moc"
