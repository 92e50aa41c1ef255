#include "models/textutils.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace tomekeeper {

namespace {

// The code point at the index, moving the index past it.
char32_t nextCodePoint(QStringView text, qsizetype &index)
{
    const char32_t c = TextUtils::codePointAt(text, index);
    index += QChar::requiresSurrogates(c) ? 2 : 1;
    return c;
}

bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isWhitespaceOrNewline(QChar c)
{
    return isSpaceOrTab(c) || TextUtils::isLineBreak(c);
}

// Every character of both sets lies in the Basic Multilingual Plane, so UTF-16 units can be tested one by one.
template <typename Predicate> QStringView trimmedViewBy(QStringView text, Predicate isTrimmed)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

template <typename Predicate> QString trimmedBy(const QString &text, Predicate isTrimmed)
{
    const QStringView trimmed = trimmedViewBy(QStringView(text), isTrimmed);
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isWordCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// QString::toCaseFolded() applies the simple (one-to-one) folding only. The characters whose full folding
// expands (ß, ﬁ, ŉ, …) all lie in these ranges once the text is decomposed, and for each of them the upper-case
// mapping expands too, which is how they are recognised.
bool mayFoldToSeveral(char16_t u)
{
    return (u >= 0x00DF && u <= 0x0587) || (u >= 0x1E96 && u <= 0x1FFC) || (u >= 0xFB00 && u <= 0xFB17);
}

QString fullCaseFolded(const QString &text)
{
    const QString simple = text.toCaseFolded();
    if (std::none_of(simple.begin(), simple.end(), [](QChar c) { return mayFoldToSeveral(c.unicode()); }))
        return simple;
    QString result;
    result.reserve(simple.size() + 4);
    for (const QChar c : simple) {
        if (mayFoldToSeveral(c.unicode())) {
            const QString upper = QString(c).toUpper();
            if (upper.size() > 1) {
                result += upper.toLower().toCaseFolded();
                continue;
            }
        }
        result += c;
    }
    return result;
}

QCollator &userCollator()
{
    // Creating a collator is far dearer than a comparison; keep one per thread and renew it when the
    // default locale changes.
    thread_local QLocale locale;
    thread_local QCollator collator = [] {
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    const QLocale current;
    if (current != locale) {
        locale = current;
        collator = QCollator(current);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    return collator;
}

// Whether text may be cut before c and each piece normalised alone: c's full canonical decomposition
// starts with a starter that no composition takes as its second character (those are marks and the Hangul
// vowel and trailing consonant jamo), so neither decomposition order nor composition crosses the cut.
bool startsNormalizationPiece(char32_t c)
{
    for (;;) {
        if (c < 0x80)
            return true;
        if (QChar::decompositionTag(c) != QChar::Canonical)
            break;
        const QString decomposition = QChar::decomposition(c);
        c = decomposition.at(0).unicode();
        if (QChar::isHighSurrogate(c) && decomposition.size() > 1)
            c = QChar::surrogateToUcs4(decomposition.at(0), decomposition.at(1));
    }
    return QChar::combiningClass(c) == 0 && !QChar::isMark(c) && !(c >= 0x1161 && c <= 0x1175) &&
           !(c >= 0x11A8 && c <= 0x11C2);
}

// QString::normalized takes time in the square of the length for text that decomposes, so long text is
// normalised in pieces of a few hundred characters, cut where that gives the same result.
QString normalizedInPieces(const QString &text, QString::NormalizationForm form)
{
    constexpr qsizetype pieceLength = 256;
    if (text.size() <= pieceLength)
        return text.normalized(form);
    QString result;
    result.reserve(text.size());
    qsizetype pieceStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype at = i;
        const char32_t c = nextCodePoint(text, i);
        if (at - pieceStart >= pieceLength && startsNormalizationPiece(c)) {
            result += QStringView(text).sliced(pieceStart, at - pieceStart).toString().normalized(form);
            pieceStart = at;
        }
    }
    result += QStringView(text).sliced(pieceStart).toString().normalized(form);
    return result;
}

} // namespace

QString TextUtils::trimmedWhitespaceAndNewlines(const QString &text)
{
    return trimmedBy(text, isWhitespaceOrNewline);
}

QStringView TextUtils::trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmedViewBy(text, isWhitespaceOrNewline);
}

QString TextUtils::trimmedSpacesAndTabs(const QString &text)
{
    return trimmedBy(text, isSpaceOrTab);
}

bool TextUtils::isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

char32_t TextUtils::codePointAt(QStringView text, qsizetype index)
{
    const QChar unit = text[index];
    if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text[index + 1]);
    return unit.unicode();
}

QString TextUtils::folded(const QString &text)
{
    if (isAscii(text))
        return text.toLower();

    // Marks are dropped before folding: the Greek iota subscript would otherwise fold into a letter.
    const QString decomposed = normalizedInPieces(text, QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const qsizetype start = i;
        if (QChar::category(nextCodePoint(decomposed, i)) != QChar::Mark_NonSpacing)
            bare += QStringView(decomposed).sliced(start, i - start);
    }
    return normalizedInPieces(fullCaseFolded(bare), QString::NormalizationForm_C);
}

QString TextUtils::pluralSuffix(qsizetype count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

QString TextUtils::counted(qsizetype count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + pluralSuffix(count);
}

std::optional<QString> TextUtils::absentIfEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> TextUtils::emailIn(const std::optional<QString> &contact)
{
    if (!contact)
        return std::nullopt;
    static const QRegularExpression email(QStringLiteral("[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = email.match(*contact);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured().toLower();
}

QStringList TextUtils::canonicalWords(const std::optional<QString> &text)
{
    QStringList words;
    if (!text || text->isEmpty())
        return words;
    const QString foldedText = folded(*text);
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i < foldedText.size();) {
        const qsizetype start = i;
        if (isWordCharacter(nextCodePoint(foldedText, i))) {
            if (wordStart < 0)
                wordStart = start;
        } else if (wordStart >= 0) {
            words.append(foldedText.mid(wordStart, start - wordStart));
            wordStart = -1;
        }
    }
    if (wordStart >= 0)
        words.append(foldedText.mid(wordStart));
    return words;
}

bool TextUtils::isSameTitle(const QStringList &addedTitleWords, const QStringList &addedAuthorWords,
                            const QStringList &existingTitleWords, const QStringList &existingAuthorWords)
{
    if (addedTitleWords.isEmpty() || addedTitleWords != existingTitleWords)
        return false;
    if (addedAuthorWords.isEmpty() || existingAuthorWords.isEmpty())
        return true;
    if (addedAuthorWords.size() != existingAuthorWords.size())
        return false;
    QStringList added = addedAuthorWords;
    QStringList existing = existingAuthorWords;
    added.sort();
    existing.sort();
    return added == existing;
}

bool TextUtils::isSameTitle(const std::optional<QString> &addedTitle, const std::optional<QString> &addedAuthor,
                            const std::optional<QString> &existingTitle, const std::optional<QString> &existingAuthor)
{
    return isSameTitle(canonicalWords(addedTitle), canonicalWords(addedAuthor), canonicalWords(existingTitle),
                       canonicalWords(existingAuthor));
}

QString TextUtils::normalizedForMatching(const QString &text)
{
    return normalizedInPieces(trimmedSpacesAndTabs(text.toLower()), QString::NormalizationForm_C);
}

namespace {

// Latin-1 text is composed already, and most titles are; a search runs this over every field of every
// book, so the test is a plain pass without branches.
QString composed(const QString &text)
{
    const QChar *units = text.constData();
    char16_t bits = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        bits |= units[i].unicode();
    return bits < 0x100 ? text : normalizedInPieces(text, QString::NormalizationForm_C);
}

// The C locale collates by code point whatever the case setting, so fold case for it ourselves; other
// locales ignore case in the collator already.

QString collationInput(const QString &text)
{
    return QLocale().language() == QLocale::C ? text.toCaseFolded() : text;
}

} // namespace

int TextUtils::localizedCaseInsensitiveCompare(const QString &a, const QString &b)
{
    return userCollator().compare(collationInput(a), collationInput(b));
}

bool TextUtils::localizedCaseInsensitiveContains(const QString &haystack, const QString &needle)
{
    if (needle.isEmpty())
        return false;
    const QString text = composed(haystack);
    const QString part = composed(needle);
    for (qsizetype from = 0;;) {
        const qsizetype at = text.indexOf(part, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        // A match that ends before a combining mark would cut a letter from its accent: a "q" with an acute,
        // which has no composed form, must not match a plain "q".
        qsizetype end = at + part.size();
        if (end == text.size() || !QChar::isMark(codePointAt(text, end)))
            return true;
        from = at + 1;
    }
}

QCollatorSortKey TextUtils::localizedCaseInsensitiveSortKey(const QString &text)
{
    return userCollator().sortKey(collationInput(text));
}

TextUtils::SortKeyMaker::SortKeyMaker()
    : m_foldsCase(QLocale().language() == QLocale::C)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

QCollatorSortKey TextUtils::SortKeyMaker::operator()(const QString &text) const
{
    return m_collator.sortKey(m_foldsCase ? text.toCaseFolded() : text);
}

std::optional<QString> TextUtils::decodeUtf8Strict(const QByteArray &bytes)
{
    // Stateless, so that a sequence cut off at the end counts as an error instead of waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool TextUtils::plainTextLess(const QString &a, const QString &b)
{
    return normalizedInPieces(a, QString::NormalizationForm_C).toUcs4() <
           normalizedInPieces(b, QString::NormalizationForm_C).toUcs4();
}

} // namespace tomekeeper
