/*
 * Checks text helpers for trimming, folding, splitting into words, comparing titles, sorting,
 * searching and decoding. Each table function fills the rows that its test reads with QFETCH, so a
 * row's values must be streamed in the order its columns were added. Two strengths of normalising
 * run through the cases: folding and the word lists behind title matching drop case and accents,
 * while matching, sorting and searching ignore case but keep accents. The sorting helpers follow
 * QLocale's default, which is state of the whole process, so it is set afresh before each test and
 * put back at the end.
 */
#include "models/textutils.h"

#include <QLocale>
#include <QTest>

using namespace tomekeeper;
using namespace Qt::StringLiterals;

namespace {

// In the data tables a null QString stands for an absent text, an empty one for the empty text.
std::optional<QString> optionalText(const QString &text)
{
    // isNull rather than isEmpty: QString("") is empty but not null, and must stay a present,
    // empty text.
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// Reduces a compare result to -1, 0 or 1: 5 gives 1 - 0, -3 gives 0 - 1. Comparisons promise only
// a sign, so their size must not be tested.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

class TestTextUtils : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void trimming_data();
    void trimming();
    void codePointAt_data();
    void codePointAt();
    void folded_data();
    void folded();
    void counted_data();
    void counted();
    void absentIfEmpty();
    void emailIn_data();
    void emailIn();
    void canonicalWords_data();
    void canonicalWords();
    void isSameTitle_data();
    void isSameTitle();
    void normalizedForMatching_data();
    void normalizedForMatching();
    void longTextNormalizesAsAWhole();
    void localizedCompare_data();
    void localizedCompare();
    void localizedCompareFollowsLocale();
    void localizedContains_data();
    void localizedContains();
    void decodeUtf8Strict_data();
    void decodeUtf8Strict();
};

// Runs before every row of every test, so the locale that localizedCompareFollowsLocale leaves
// behind cannot reach the tests after it.
void TestTextUtils::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestTextUtils::cleanupTestCase()
{
    QLocale::setDefault(QLocale::system());
}

void TestTextUtils::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withoutWhitespaceAndNewlines");
    QTest::addColumn<QString>("withoutSpacesAndTabs");

    QTest::newRow("empty") << QString("") << QString("") << QString("");
    QTest::newRow("only spaces") << QString("   ") << QString("") << QString("");
    QTest::newRow("inner spaces stay") << QString("  Shelf  2 ") << QString("Shelf  2") << QString("Shelf  2");
    QTest::newRow("tabs") << QString("\tHall\t") << QString("Hall") << QString("Hall");
    // Spaces and tabs are taken only from the very ends, so a line break there shields the blanks
    // behind it and the text stays whole.
    QTest::newRow("line breaks") << QString("\n Hall \r\n") << QString("Hall") << QString("\n Hall \r\n");
    QTest::newRow("vertical tab, form feed") << QString("\x0b\x0cHall") << QString("Hall") << QString("\x0b\x0cHall");
    QTest::newRow("next line, line and paragraph separators")
        << u"\u0085Hall\u2028\u2029"_s << QString("Hall") << u"\u0085Hall\u2028\u2029"_s;
    QTest::newRow("no-break and ideographic spaces")
        << u"\u00a0Hall\u3000\u2009"_s << QString("Hall") << QString("Hall");
    // U+200B is a format character, not a space, so both functions stop at it in front while still
    // dropping the blank at the end.
    QTest::newRow("zero-width space is no space") << u"\u200bHall "_s << u"\u200bHall"_s << u"\u200bHall"_s;
    QTest::newRow("only a line break") << QString("\n") << QString("") << QString("\n");
}

void TestTextUtils::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, withoutWhitespaceAndNewlines);
    QFETCH(QString, withoutSpacesAndTabs);

    QCOMPARE(TextUtils::trimmedWhitespaceAndNewlines(text), withoutWhitespaceAndNewlines);
    QCOMPARE(TextUtils::trimmedSpacesAndTabs(text), withoutSpacesAndTabs);
}

void TestTextUtils::codePointAt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("codePoint");

    QTest::newRow("plain") << QString("ab") << 1 << uint('b');
    // Index 1 is the high half 0xD83D and the low half 0xDCDA follows: 0x10000 + (0x3D << 10) +
    // 0xDA = 0x1F4DA.
    QTest::newRow("surrogate pair") << u"a\U0001F4DA"_s << 1 << 0x1F4DAu;
    // An index on the low half returns that half alone; the function does not look back for its
    // partner.
    QTest::newRow("low half of a pair") << u"\U0001F4DA"_s << 1 << 0xDCDAu;
    // With nothing after the high half there is no next unit to read, so the half itself is the
    // result.
    QTest::newRow("high surrogate at the end") << u"a\xd83d"_s << 1 << 0xD83Du;
    QTest::newRow("high surrogate before a letter") << u"\xd83dz"_s << 0 << 0xD83Du;
}

void TestTextUtils::codePointAt()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(uint, codePoint);

    QCOMPARE(uint(TextUtils::codePointAt(text, index)), codePoint);
}

void TestTextUtils::folded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ascii") << QString("The HOBBIT") << QString("the hobbit");
    QTest::newRow("precomposed accent") << QString("Élan") << QString("elan");
    QTest::newRow("combining accent") << u"E\u0301lan"_s << QString("elan");
    // Ǆ is one character and folds to the single ǆ; it is not taken apart into letters, since its
    // decomposition is only a compatibility one.
    QTest::newRow("several marks") << u"ÅNGSTRÖM Ǆ"_s << u"angstrom ǆ"_s;
    QTest::newRow("sharp s folds to ss") << u"Straße"_s << QString("strasse");
    QTest::newRow("capital sharp s") << u"STRAẞE"_s << QString("strasse");
    QTest::newRow("ligature") << u"ﬁsh"_s << QString("fish");
    QTest::newRow("dotted capital I") << u"İstanbul"_s << QString("istanbul");
    QTest::newRow("letter without decomposition") << u"Øre"_s << u"øre"_s;
    // Marks have to go before case folding here: folding ᾼ directly would turn its iota subscript
    // into a separate letter ι, and the result would be αι instead of α.
    QTest::newRow("greek with tonos and iota subscript") << u"ΆΛΦΑ ᾼ"_s << u"αλφα α"_s;
    // Hangul syllables also decompose, into single jamo, so they must be composed again or this
    // text would not equal itself.
    QTest::newRow("hangul recomposes") << u"한국어"_s << u"한국어"_s;
    QTest::newRow("long run of accented letters") << QString(200000, QChar(0xC9)) << QString(200000, u'e');
    QTest::newRow("long line of one phrase") << u"Élan — "_s.repeated(100000) << u"elan — "_s.repeated(100000);
}

void TestTextUtils::folded()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(TextUtils::folded(text), expected);
}

void TestTextUtils::counted_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QStringLiteral("0 books");
    QTest::newRow("one") << 1 << QStringLiteral("1 book");
    QTest::newRow("two") << 2 << QStringLiteral("2 books");
    QTest::newRow("eleven") << 11 << QStringLiteral("11 books");
    QTest::newRow("below zero") << -1 << QStringLiteral("-1 books");
}

void TestTextUtils::counted()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(TextUtils::counted(count, QStringLiteral("book")), text);
    // section drops everything up to the first blank, so "2 books" leaves "books" to compare with
    // the word plus its suffix.
    QCOMPARE(QStringLiteral("book") + TextUtils::pluralSuffix(count), text.section(u' ', 1));
}

void TestTextUtils::absentIfEmpty()
{
    QCOMPARE(TextUtils::absentIfEmpty(QString()), std::optional<QString>());
    // Blanks are content here: only a text of length zero becomes absent, and nothing is trimmed.
    QCOMPARE(TextUtils::absentIfEmpty(QStringLiteral("  ")), std::optional<QString>(QStringLiteral("  ")));
}

void TestTextUtils::emailIn_data()
{
    // A null expected text: no address found.
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("email");
    QTest::newRow("absent") << QString() << QString();
    QTest::newRow("a phone number") << u"555-1234"_s << QString();
    QTest::newRow("capitals and a trailing blank") << u"Bo@X.org "_s << u"bo@x.org"_s;
    QTest::newRow("leading blank") << u" bo@x.ORG"_s << u"bo@x.org"_s;
    QTest::newRow("address before a phone number") << u"bo@x.org 555-1234"_s << u"bo@x.org"_s;
    QTest::newRow("address after a phone number") << u"555-1234 Anna.B@Example.ORG"_s << u"anna.b@example.org"_s;
    QTest::newRow("no dot in the domain") << u"bo@localhost"_s << QString();
}

void TestTextUtils::emailIn()
{
    QFETCH(QString, contact);
    QFETCH(QString, email);
    // Both sides go through optionalText, so a null contact is passed as absent and a null
    // expected address means that none is returned.
    QCOMPARE(TextUtils::emailIn(optionalText(contact)), optionalText(email));
}

void TestTextUtils::canonicalWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("absent") << QString() << QStringList();
    QTest::newRow("empty") << QString("") << QStringList();
    QTest::newRow("article is a word") << QString("The Hobbit") << QStringList{"the", "hobbit"};
    QTest::newRow("without article") << QString("Hobbit") << QStringList{"hobbit"};
    QTest::newRow("ampersand separates") << QString("Pride & Prejudice") << QStringList{"pride", "prejudice"};
    QTest::newRow("upper case") << QString("PRIDE AND PREJUDICE") << QStringList{"pride", "and", "prejudice"};
    QTest::newRow("accent") << u"Les Misérables"_s << QStringList{"les", "miserables"};
    QTest::newRow("combining accent") << u"Les Mise\u0301rables"_s << QStringList{"les", "miserables"};
    QTest::newRow("digits") << QString("1984") << QStringList{"1984"};
    // The apostrophe separates like other punctuation, which leaves a lone "s" as a word of its
    // own.
    QTest::newRow("apostrophe splits") << QString("Harry Potter and the Philosopher's Stone")
                                       << QStringList{"harry", "potter", "and", "the", "philosopher", "s", "stone"};
    QTest::newRow("punctuation only") << QString("?!… — ...") << QStringList();
    QTest::newRow("initials") << QString("Tolkien, J.R.R.") << QStringList{"tolkien", "j", "r", "r"};
    QTest::newRow("hyphen, slash, full stop")
        << QString("Jean-Paul/Sartre.Works") << QStringList{"jean", "paul", "sartre", "works"};
    QTest::newRow("tabs and line breaks") << QString("Dune\tMessiah\r\nII") << QStringList{"dune", "messiah", "ii"};
    QTest::newRow("emoji separates") << u"Dune🚀Messiah 🚀"_s << QStringList{"dune", "messiah"};
    QTest::newRow("only emoji") << u"📚🚀"_s << QStringList();
    QTest::newRow("cjk letters") << u"三体 II"_s << QStringList{u"三体"_s, "ii"};
    // Each of these letters takes two UTF-16 units and has to be classified as a whole code point;
    // its halves alone would act as separators, as the last row shows. 𝐀 keeps its form, as it has
    // no lower case.
    QTest::newRow("letters outside the basic plane") << u"𐌰𐌱 𝐀"_s << QStringList{u"𐌰𐌱"_s, u"𝐀"_s};
    // Ⅻ is a letter number rather than a letter or digit, yet it forms a word, and it has a lower
    // case, ⅻ.
    QTest::newRow("roman numeral letter") << u"Ⅻ Tales"_s << QStringList{u"ⅻ"_s, "tales"};
    // Vowel signs are spacing marks and stay, without splitting the word; the virama between न and
    // द is a nonspacing mark and is dropped, like an accent.
    QTest::newRow("spacing mark stays in its word") << u"हिन्दी"_s << QStringList{u"हिनदी"_s};
    QTest::newRow("unpaired surrogate separates")
        << (QString("ab") + QChar(0xd800) + QString("cd")) << QStringList{"ab", "cd"};
}

void TestTextUtils::canonicalWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);

    QCOMPARE(TextUtils::canonicalWords(optionalText(text)), words);
}

void TestTextUtils::isSameTitle_data()
{
    QTest::addColumn<QString>("addedTitle");
    QTest::addColumn<QString>("addedAuthor");
    QTest::addColumn<QString>("existingTitle");
    QTest::addColumn<QString>("existingAuthor");
    QTest::addColumn<bool>("same");

    // A null string, which optionalText turns into an absent author; the "empty author" row passes
    // a present but empty one and expects the same leniency.
    const QString none;
    QTest::newRow("article makes a difference") << "The Hobbit" << none << "Hobbit" << none << false;
    QTest::newRow("ampersand is no and") << "Pride & Prejudice" << none << "Pride and Prejudice" << none << false;
    QTest::newRow("case ignored") << "PRIDE AND PREJUDICE" << none << "Pride and Prejudice" << none << true;
    QTest::newRow("diacritics ignored") << u"Les Misérables"_s << none << "Les Miserables" << none << true;
    QTest::newRow("title word order counts") << "Stone Philosopher" << none << "Philosopher Stone" << none << false;
    QTest::newRow("empty titles never match") << "" << none << "" << none << false;
    // Titles are compared by their words, and a text without words matches nothing, not even
    // itself.
    QTest::newRow("punctuation titles never match") << "?!" << none << "?!" << none << false;
    // Author words are compared in any order: tolkien j r r and j r r tolkien hold the same four
    // words.
    QTest::newRow("author word order ignored") << "The Hobbit"
                                               << "Tolkien, J.R.R."
                                               << "The Hobbit"
                                               << "J. R. R. Tolkien" << true;
    QTest::newRow("added without author") << "The Hobbit" << none << "The Hobbit"
                                          << "J. R. R. Tolkien" << true;
    QTest::newRow("existing without author") << "The Hobbit"
                                             << "Tolkien"
                                             << "The Hobbit" << none << true;
    // A dash yields no words, so this author counts as missing, and a missing author on either
    // side does not stop a match.
    QTest::newRow("author without letters") << "The Hobbit"
                                            << "—"
                                            << "The Hobbit"
                                            << "Tolkien" << true;
    QTest::newRow("empty author") << "The Hobbit"
                                  << "Tolkien"
                                  << "The Hobbit"
                                  << "" << true;
    QTest::newRow("different author") << "The Hobbit"
                                      << "Christopher Tolkien"
                                      << "The Hobbit"
                                      << "J. R. R. Tolkien" << false;
    QTest::newRow("fewer initials") << "The Hobbit"
                                    << "J. Tolkien"
                                    << "The Hobbit"
                                    << "J. R. R. Tolkien" << false;
    // j r tolkien against j r r tolkien: as sets they would be equal, so repeated words have to be
    // counted.
    QTest::newRow("repeated initial counts") << "The Hobbit"
                                             << "J. R. Tolkien"
                                             << "The Hobbit"
                                             << "J. R. R. Tolkien" << false;
    QTest::newRow("same author, other title") << "The Silmarillion"
                                              << "J. R. R. Tolkien"
                                              << "The Hobbit"
                                              << "J. R. R. Tolkien" << false;
}

void TestTextUtils::isSameTitle()
{
    QFETCH(QString, addedTitle);
    QFETCH(QString, addedAuthor);
    QFETCH(QString, existingTitle);
    QFETCH(QString, existingAuthor);
    QFETCH(bool, same);

    QCOMPARE(TextUtils::isSameTitle(addedTitle, optionalText(addedAuthor), existingTitle, optionalText(existingAuthor)),
             same);
    // The overload that takes ready-split word lists must reach the same answer as the one that
    // takes texts.
    QCOMPARE(TextUtils::isSameTitle(
                 TextUtils::canonicalWords(addedTitle), TextUtils::canonicalWords(optionalText(addedAuthor)),
                 TextUtils::canonicalWords(existingTitle), TextUtils::canonicalWords(optionalText(existingAuthor))),
             same);
}

void TestTextUtils::normalizedForMatching_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("match");

    QTest::newRow("case and outer spaces") << QString("  Dune ") << QString("dUNE") << true;
    QTest::newRow("trailing tab") << QString("Dune\t") << QString("Dune") << true;
    // The trailing tab above is trimmed but a line break is not, as with trimmedSpacesAndTabs.
    QTest::newRow("trailing line break") << QString("Dune\n") << QString("Dune") << false;
    QTest::newRow("no-break space") << u"Dune\u00a0"_s << QString("Dune") << true;
    QTest::newRow("inner spaces kept") << QString("Dune  Messiah") << QString("Dune Messiah") << false;
    QTest::newRow("punctuation kept") << QString("Dune!") << QString("Dune") << false;
    QTest::newRow("accent counts") << u"Café"_s << QString("Cafe") << false;
    QTest::newRow("composed and decomposed") << u"CAFÉ"_s << u"cafe\u0301"_s << true;
}

void TestTextUtils::normalizedForMatching()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, match);

    QCOMPARE(TextUtils::normalizedForMatching(a) == TextUtils::normalizedForMatching(b), match);
}

void TestTextUtils::longTextNormalizesAsAWhole()
{
    // Pieces that compose, decompose, reorder and join across each other, in lengths that move every cut.
    const QStringList pieces = {
        u"e\u0301"_s,    u"\u1100\u1161\u11A8"_s, u"\uAC00\u11A8"_s, u"a\u0328\u0301"_s, u"\u0958"_s,
        u"\uFB01"_s,     u"\u1FB3\u0301"_s,       u"\u212B"_s,       u"xyz"_s,           u"\u0344"_s,
        u"\U0001D15E"_s, u"\u0BC6\u0BBE"_s};
    // Letters at both ends leave nothing to trim, so the expected value below can do without a
    // trimming step.
    QString text = u"start"_s;
    // The filler grows by one letter each round, from none after the first piece, so the pieces
    // fall at ever different distances from any fixed cut.
    for (int i = 0; text.size() < 20000; ++i)
        text += pieces[(i * 7 + i / 5) % pieces.size()] + QString(i % 300, u'o');
    text += u"end"_s;
    QCOMPARE(TextUtils::normalizedForMatching(text), text.toLower().normalized(QString::NormalizationForm_C));
}

void TestTextUtils::localizedCompare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("case ignored") << QString("apple") << QString("APPLE") << 0;
    // By code point B (0x42) comes before a (0x61); the order wanted is by letter.
    QTest::newRow("letter order, not case order") << QString("apple") << QString("Banana") << -1;
    QTest::newRow("upper case later letter") << QString("Zebra") << QString("apple") << 1;
    QTest::newRow("diacritic counts") << u"résumé"_s << QString("resume") << 1;
    QTest::newRow("accented letter sorts beside its base") << u"Émile"_s << QString("Fred") << -1;
    QTest::newRow("prefix first") << QString("Dune") << QString("Dune Messiah") << -1;
    QTest::newRow("empty first") << QString("") << QString("a") << -1;
}

void TestTextUtils::localizedCompare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    // Swapping the arguments must reverse the order, and the sort keys must order like the direct
    // compare, so that lists sorted either way agree.
    QCOMPARE(sign(TextUtils::localizedCaseInsensitiveCompare(a, b)), order);
    QCOMPARE(sign(TextUtils::localizedCaseInsensitiveCompare(b, a)), -order);
    QCOMPARE(sign(TextUtils::localizedCaseInsensitiveSortKey(a).compare(TextUtils::localizedCaseInsensitiveSortKey(b))),
             order);
}

void TestTextUtils::localizedCompareFollowsLocale()
{
    // Swedish puts ä after z; English beside a. The cached collator must notice the change.
    QVERIFY(TextUtils::localizedCaseInsensitiveCompare(u"äpple"_s, "zebra") < 0);
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    QVERIFY(TextUtils::localizedCaseInsensitiveCompare(u"äpple"_s, "zebra") > 0);
    QVERIFY(TextUtils::localizedCaseInsensitiveSortKey(u"äpple"_s)
                .compare(TextUtils::localizedCaseInsensitiveSortKey("zebra")) > 0);
    // The C locale collates by code point; case must still be ignored, by the keys as by the compare.
    QLocale::setDefault(QLocale::c());
    // Z (0x5A) precedes a (0x61) by code point, so this holds only when case is removed before the
    // C locale compares.
    QVERIFY(TextUtils::localizedCaseInsensitiveCompare("apple", "Zero") < 0);
    QVERIFY(TextUtils::localizedCaseInsensitiveSortKey("apple").compare(
                TextUtils::localizedCaseInsensitiveSortKey("Zero")) < 0);
    QCOMPARE(TextUtils::localizedCaseInsensitiveCompare("EMMA", "emma"), 0);
}

void TestTextUtils::localizedContains_data()
{
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("contains");

    QTest::newRow("inner part") << QString("The Hobbit") << QString("obbi") << true;
    QTest::newRow("case ignored") << QString("The Hobbit") << QString("HOBBIT") << true;
    QTest::newRow("absent") << QString("The Hobbit") << QString("hobbits") << false;
    QTest::newRow("plain letter misses accented") << u"Les Misérables"_s << QString("miser") << false;
    QTest::newRow("accented letter") << u"Les Misérables"_s << u"MISÉR"_s << true;
    QTest::newRow("decomposed haystack") << u"Les Mise\u0301rables"_s << u"misér"_s << true;
    QTest::newRow("decomposed needle") << u"Les Misérables"_s << u"mise\u0301r"_s << true;
    // q and U+0301 have no composed form, so the mark stays separate; a hit on q alone is refused
    // because it would cut the mark from its letter.
    QTest::newRow("mark that does not compose") << u"aq\u0301b"_s << QString("q") << false;
    QTest::newRow("with that mark") << u"aq\u0301b"_s << u"Q\u0301"_s << true;
    // The refused q at index 0 must not end the search; the plain q at index 3 is the match.
    QTest::newRow("match after a rejected one") << u"q\u0301 q"_s << QString("q") << true;
    QTest::newRow("spaces are searched") << QString("Dune  Messiah") << QString("  ") << true;
    // Unlike QString::contains, which finds an empty text everywhere, this reports no match.
    QTest::newRow("empty needle") << QString("Dune") << QString("") << false;
}

void TestTextUtils::localizedContains()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(bool, contains);

    QCOMPARE(TextUtils::localizedCaseInsensitiveContains(haystack, needle), contains);
}

void TestTextUtils::decodeUtf8Strict_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // null: not valid UTF-8

    const QString invalid;
    // No bytes are valid input and give an empty text, which is not null and so stays apart from
    // the invalid rows.
    QTest::newRow("empty") << QByteArray() << QString("");
    QTest::newRow("ascii") << QByteArray("Quillory Library\n") << QString("Quillory Library\n");
    QTest::newRow("two-byte") << QByteArray("Caf\xc3\xa9") << u"Café"_s;
    QTest::newRow("em dash") << QByteArray("A \xe2\x80\x94 B") << u"A — B"_s;
    QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x93\x9a") << u"📚"_s;
    QTest::newRow("byte order mark dropped") << QByteArray("\xef\xbb\xbfhi") << QString("hi");
    // The length is passed because a plain C string would end at the nul byte and leave just "a".
    QTest::newRow("nul byte is text") << QByteArray("a\0b", 3) << QStringView(u"a\0b", 3).toString();
    QTest::newRow("latin-1") << QByteArray("Caf\xe9") << invalid;
    // These two bytes carry 0x2F, the slash, which fits in one byte; UTF-8 forbids such longer
    // forms.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << invalid;
    QTest::newRow("overlong three-byte") << QByteArray("\xe0\x80\xaf") << invalid;
    QTest::newRow("overlong nul") << QByteArray("\xc0\x80") << invalid;
    // The three bytes would decode to U+D800, a surrogate, which UTF-8 may not encode.
    QTest::newRow("lone high surrogate") << QByteArray("\xed\xa0\x80") << invalid;
    QTest::newRow("lone low surrogate") << QByteArray("a\xed\xbf\xbf") << invalid;
    // Would decode to 0x110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << invalid;
    QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << invalid;
    QTest::newRow("invalid byte") << QByteArray("\xff") << invalid;
    QTest::newRow("truncated two-byte at end") << QByteArray("ab\xc3") << invalid;
    QTest::newRow("truncated four-byte at end") << QByteArray("\xf0\x9f\x93") << invalid;
    // 0xE2 announces three bytes, but z follows after the second.
    QTest::newRow("truncated in the middle") << QByteArray("\xe2\x80z") << invalid;
}

void TestTextUtils::decodeUtf8Strict()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const std::optional<QString> decoded = TextUtils::decodeUtf8Strict(bytes);
    // Presence is compared first, so the guard below skips the dereference just for rows that
    // expect no text.
    QCOMPARE(decoded.has_value(), !text.isNull());
    if (decoded)
        QCOMPARE(*decoded, text);
}

QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
