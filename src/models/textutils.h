#pragma once

#include <QByteArray>
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

// Text rules shared by the records and the screens: trimming, the word lists behind the duplicate-title rule,
// the matching form of borrowed-book texts, and comparisons in the user's locale.
class TextUtils {
public:
    TextUtils() = delete;

    // Trims Unicode space separators, tab and line breaks (LF, VT, FF, CR, NEL, LS, PS) at both ends.
    static QString trimmedWhitespaceAndNewlines(const QString &text);
    // The same, as a view into text: for loops that trim again after each step.
    static QStringView trimmedWhitespaceAndNewlines(QStringView text);
    // Trims Unicode space separators and tab only; line breaks stay.
    static QString trimmedSpacesAndTabs(const QString &text);
    // LF, VT, FF, CR, NEL, LS and PS: the line breaks of trimmedWhitespaceAndNewlines.
    static bool isLineBreak(QChar c);

    // The code point that starts at the index: a surrogate pair as one, a lone surrogate as itself.
    static char32_t codePointAt(QStringView text, qsizetype index);

    // Full case folding and removal of diacritical marks, without locale rules: "Élan" and "elan" fold alike.
    static QString folded(const QString &text);

    // English counts: the plural "s" for any count but exactly one, and the count before its noun
    // ("1 book", "0 books", "3 books").
    static QString pluralSuffix(qsizetype count);
    static QString counted(qsizetype count, const QString &noun);

    // What an optional text field stores: absent for an empty text, anything else (spaces too) as it is.
    static std::optional<QString> absentIfEmpty(const QString &text);
    // The first e-mail address written anywhere in a contact text, in lower case; absent when there is none.
    static std::optional<QString> emailIn(const std::optional<QString> &contact);

    // The folded text cut into words; everything that is not a letter, mark or number separates words.
    static QStringList canonicalWords(const std::optional<QString> &text);

    // Whether an added title is the same book as an existing one: equal, non-empty title words in order, and
    // author words that are empty on either side or equal once sorted.
    static bool isSameTitle(const QStringList &addedTitleWords, const QStringList &addedAuthorWords,
                            const QStringList &existingTitleWords, const QStringList &existingAuthorWords);
    static bool isSameTitle(const std::optional<QString> &addedTitle, const std::optional<QString> &addedAuthor,
                            const std::optional<QString> &existingTitle, const std::optional<QString> &existingAuthor);

    // Lower-cased without locale rules, trimmed of spaces and tabs, in composed form, so that two texts match
    // exactly when their results compare equal with ==.
    static QString normalizedForMatching(const QString &text);

    // Comparison and containment in the user's locale with case ignored and diacritics counted.
    static int localizedCaseInsensitiveCompare(const QString &a, const QString &b);
    // Code point order of the composed forms: case counts, upper case first.
    static bool plainTextLess(const QString &a, const QString &b);
    static bool localizedCaseInsensitiveContains(const QString &haystack, const QString &needle);
    // Keys that order like localizedCaseInsensitiveCompare, for sorting long lists.
    static QCollatorSortKey localizedCaseInsensitiveSortKey(const QString &text);
    // Makes the same keys with one collator, for the locale current when it was made: for one thread keying
    // a long list, which then asks the locale nothing per key.
    class SortKeyMaker {
    public:
        SortKeyMaker();
        QCollatorSortKey operator()(const QString &text) const;

    private:
        QCollator m_collator;
        bool m_foldsCase;
    };

    // The text of well-formed UTF-8 bytes (an initial byte order mark dropped), absent on any malformed sequence.
    static std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);
};

} // namespace tomekeeper
