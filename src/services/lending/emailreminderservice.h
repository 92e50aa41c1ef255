#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tomekeeper {

class Preferences;

// Opens a prefilled mail draft, asking a friend to lend a book, in the web-mail service chosen under
// "emailMethod" or in the default mail program. The program never sends mail; the user reviews and sends it.
class EmailReminderService {
public:
    using LinkOpener = std::function<void(const QUrl &)>;

    // Without an opener, links go to the desktop (QDesktopServices).
    explicit EmailReminderService(const Preferences &preferences, LinkOpener openLink = {});

    // Nothing happens when no link can be built; whether the desktop opened it is not asked.
    void composeBorrowRequest(const QString &friendName, const QString &email, const QString &bookTitle) const;

    static QString borrowRequestSubject(const QString &bookTitle);
    static QString borrowRequestBody(const QString &friendName, const QString &bookTitle, const QString &profileName);
    // The compose link for an "emailMethod" value; absent when the address makes no valid mailto link.
    static std::optional<QUrl> mailLink(const QString &emailMethod, const QString &to, const QString &subject,
                                        const QString &body);

private:
    void openMail(const QString &to, const QString &subject, const QString &body) const;

    const Preferences &m_preferences;
    LinkOpener m_openLink;
};

} // namespace tomekeeper
