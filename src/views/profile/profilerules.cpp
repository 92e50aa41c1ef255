/*
 * Turns stored settings into the sentences shown beside them, and a person's name into a library
 * name. The functions keep no state and depend only on their arguments and one constant table,
 * which serves both as the picker's rows and as the source of their explanations. Empty or unknown
 * input gets fallback wording, except that a blank name gives an empty suggestion, which
 * startsAsText() then words for itself.
 */
#include "views/profile/profilerules.h"

#include "models/textutils.h"

#include <QStringList>

#include <algorithm>

namespace tomekeeper {

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

// The order matters: the first row doubles as the fallback in emailMethodExplanation(). The first
// string of a row is the one compared with the stored setting.
const ProfileRules::EmailMethod emailMethodRows[] = {
    {"default", "My computer's email app (your default mail app)",
     "Email buttons will open a ready-to-send draft in your computer's default email app."},
    {"gmail", "Gmail in my web browser",
     "Email buttons will open a ready-to-send draft in Gmail in your browser. You'll need to be signed in to Gmail "
     "there."},
    {"outlook", "Outlook in my web browser", "Email buttons will open a ready-to-send draft in Outlook on the web."},
    {"yahoo", "Yahoo Mail in my web browser",
     "Email buttons will open a ready-to-send draft in Yahoo Mail in your browser."},
    {"fastmail", "Fastmail in my web browser",
     "Email buttons will open a ready-to-send draft in Fastmail in your browser."},
};

} // namespace

// The span points at a constant static array, so callers may keep it.
std::span<const ProfileRules::EmailMethod> ProfileRules::emailMethods()
{
    return emailMethodRows;
}

QString ProfileRules::emailMethodExplanation(const QString &stored)
{
    for (const EmailMethod &each : emailMethodRows) {
        if (stored == QLatin1String(each.value))
            return QString::fromUtf8(each.explanation);
    }
    // Any value the picker does not offer opens drafts in the default mail app.
    return QString::fromUtf8(emailMethodRows[0].explanation);
}

QString ProfileRules::suggestedLibraryName(const QString &name)
{
    // The first word ends at any kind of space (no-break and em spaces too, which a pattern's \\s misses).
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(name);
    // Without a space the search stops at the end and the whole name is used. "  Robin Hart " is
    // trimmed to "Robin Hart", cut after five characters and becomes "Robin's Library".
    const auto end = std::find_if(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isSpace(); });
    const QString first = trimmed.first(end - trimmed.cbegin());
    if (first.isEmpty())
        return QString();
    return first + QStringLiteral("'s Library");
}

QString ProfileRules::startsAsText(const QString &suggestion)
{
    return QStringLiteral("Starts as ") +
           (suggestion.isEmpty() ? QStringLiteral("your first name\u2019s library") : quoted(suggestion)) +
           QStringLiteral(". You can rename it anytime.");
}

// Each empty value has its own wording: no library name reads as "my library", and no name leaves
// the sign-off as just "Warmly".
QString ProfileRules::howThisIsUsedText(const QString &libraryName, const QString &name)
{
    return QStringLiteral("When you email someone a return reminder, the message mentions ") +
           (libraryName.isEmpty() ? quoted(QStringLiteral("my library")) : quoted(libraryName)) +
           QStringLiteral(" and is signed ") +
           (name.isEmpty() ? QStringLiteral("with just ") + quoted(QStringLiteral("Warmly"))
                           : quoted(QStringLiteral("Warmly, ") + name)) +
           QStringLiteral(".");
}

// Any value other than "stainedGlass", an empty one included, gets the simpler look's text.
QString ProfileRules::appearanceHelp(const QString &style)
{
    return style == QLatin1String("stainedGlass")
               ? QStringLiteral("Richer jewel-tone glass and a bolder top bar throughout the app.")
               : QStringLiteral("The simpler frosted look Quillory used to have.");
}

} // namespace tomekeeper
