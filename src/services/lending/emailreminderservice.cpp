/*
 * Builds the text of a borrow request and a link that opens it as a mail draft, then hands that
 * link to the opener. A request goes from the subject and body builders into openMail, which asks
 * mailLink for a link in the form the preferred mail method needs. Preferences are read at each
 * request, so a changed method or profile name counts from the next one on. The text builders and
 * mailLink are static and work from their arguments alone.
 */
#include "services/lending/emailreminderservice.h"

#include "models/textutils.h"
#include "platform/desktop/preferences.h"

#include <QDesktopServices>
#include <QUrlQuery>

#include <utility>

namespace tomekeeper {

namespace {

using QueryItems = QList<std::pair<QString, QString>>;

// One web-mail service as a row of data, so mailLink needs no branch per service. The method is
// compared with the preference value exactly, case included.
struct WebMail {
    QLatin1String method;
    QLatin1String host;
    QLatin1String path;
    QLatin1String subjectItem;
    // These go ahead of the address, subject and body in the query.
    QueryItems fixedItems;
};

const QList<WebMail> &webMails()
{
    static const QList<WebMail> services = {
        {QLatin1String("gmail"),
         QLatin1String("mail.google.com"),
         QLatin1String("/mail/"),
         QLatin1String("su"),
         {{QStringLiteral("view"), QStringLiteral("cm")}, {QStringLiteral("fs"), QStringLiteral("1")}}},
        {QLatin1String("outlook"),
         QLatin1String("outlook.live.com"),
         QLatin1String("/mail/deeplink/compose"),
         QLatin1String("subject"),
         {}},
        {QLatin1String("yahoo"),
         QLatin1String("compose.mail.yahoo.com"),
         QLatin1String("/"),
         QLatin1String("subject"),
         {}},
        {QLatin1String("fastmail"),
         QLatin1String("app.fastmail.com"),
         QLatin1String("/mail/inbox/compose"),
         QLatin1String("subject"),
         {}},
    };
    return services;
}

// Every name and value is percent-encoded up front: QUrlQuery alone leaves "+" as it is, which web forms
// read as a space, and keeps a "%" that happens to precede two hex digits. Only the punctuation a query
// allows plainly stays, so "&", "=", "+", "#" and "%" arrive as typed.
QUrlQuery encodedQuery(const QueryItems &items)
{
    // For example, the value "C++ & 50%" becomes "C%2B%2B%20%26%2050%25": a space turns into %20,
    // not into "+".
    QUrlQuery query;
    for (const auto &[name, value] : items) {
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name, "!$'()*,;/?:@")),
                           QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;/?:@")));
    }
    return query;
}

} // namespace

// The preferences are held by reference and must outlive the service. An empty opener is replaced
// here, so openMail can call m_openLink without a check.
EmailReminderService::EmailReminderService(const Preferences &preferences, LinkOpener openLink)
    : m_preferences(preferences)
    , m_openLink(openLink ? std::move(openLink) : LinkOpener([](const QUrl &url) { QDesktopServices::openUrl(url); }))
{
}

void EmailReminderService::composeBorrowRequest(const QString &friendName, const QString &email,
                                                const QString &bookTitle) const
{
    openMail(email, borrowRequestSubject(bookTitle),
             borrowRequestBody(friendName, bookTitle, m_preferences.profileName()));
}

QString EmailReminderService::borrowRequestSubject(const QString &bookTitle)
{
    return QStringLiteral("Could I borrow “") + bookTitle + QStringLiteral("”?");
}

QString EmailReminderService::borrowRequestBody(const QString &friendName, const QString &bookTitle,
                                                const QString &profileName)
{
    // The greeting takes the first word between spaces: "Ann Lee" gives "Ann", and leading spaces
    // are skipped. A name that is empty or only spaces has no such word and is used as it stands.
    QString firstName = friendName;
    for (const QString &piece : friendName.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        firstName = piece;
        break;
    }
    // A profile name of nothing but whitespace counts as none; the letter then ends in plain
    // "Warmly", with no comma waiting for a name.
    const QString name = TextUtils::trimmedWhitespaceAndNewlines(profileName);
    const QString signature = name.isEmpty() ? QStringLiteral("Warmly") : QStringLiteral("Warmly,\n") + name;
    return QStringLiteral("Hi ") + firstName +
           QStringLiteral(",\n\nI was looking through your library in Quillory and spotted “") + bookTitle +
           QStringLiteral("”. Could I borrow it sometime? No hurry at all — next time we see each other is "
                          "perfect.\n\n") +
           signature;
}

std::optional<QUrl> EmailReminderService::mailLink(const QString &emailMethod, const QString &to,
                                                   const QString &subject, const QString &body)
{
    QUrl url;
    for (const WebMail &service : webMails()) {
        if (emailMethod == service.method) {
            url.setScheme(QStringLiteral("https"));
            url.setHost(service.host);
            url.setPath(service.path);
            url.setQuery(encodedQuery(service.fixedItems + QueryItems{{QStringLiteral("to"), to},
                                                                      {service.subjectItem, subject},
                                                                      {QStringLiteral("body"), body}}));
            return url;
        }
    }
    // A method without a row in the table ends up here, so an unknown value still gives a draft in
    // the default mail program.
    url.setScheme(QStringLiteral("mailto"));
    // Decoded mode takes the address literally, so a "%" in it is not read as the start of an
    // escape.
    url.setPath(to, QUrl::DecodedMode);
    url.setQuery(encodedQuery({{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}}));
    // A path that starts with two slashes cannot stand without a host.
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void EmailReminderService::openMail(const QString &to, const QString &subject, const QString &body) const
{
    if (const std::optional<QUrl> url = mailLink(m_preferences.emailMethod(), to, subject, body))
        m_openLink(*url);
}

} // namespace tomekeeper
