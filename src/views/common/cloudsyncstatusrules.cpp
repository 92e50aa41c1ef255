/*
 * Maps a sync state to the icon, tint and wording that present it, without touching a widget. The
 * overload for a session only gathers its state, last sync time and account email and passes them
 * to the other one, which works on plain values. The time, the email and the locale matter only
 * while connected; the other states have fixed texts, except that needsAttention shows the state's
 * own message.
 */
#include "views/common/cloudsyncstatusrules.h"

#include "models/daycalendar.h"
#include "services/cloud/cloudsession.h"

namespace tomekeeper {

CloudSyncStatusRules::Presentation
CloudSyncStatusRules::presentation(const CloudSyncState &state, const std::optional<QDateTime> &lastSuccessfulSync,
                                   const std::optional<QString> &accountEmail, const QLocale &locale)
{
    using Kind = CloudSyncState::Kind;
    switch (state.kind) {
    case Kind::notConfigured:
        return {false, QStringLiteral("cloud.slash.fill"), Tint::Secondary, QStringLiteral("Cloud not configured"),
                QStringLiteral("Supabase credentials are missing")};
    case Kind::signedOut:
        return {false, QStringLiteral("person.crop.circle.badge.questionmark"), Tint::Amber,
                QStringLiteral("Sign in to sync"), QStringLiteral("Use your email code in My Profile")};
    case Kind::connecting:
        // The symbol stays empty wherever the spinner is set, as the two share one place.
        return {true,
                {},
                Tint::Secondary,
                QStringLiteral("Connecting\u2026"),
                QStringLiteral("Checking your Quillory account")};
    case Kind::syncing:
        return {true,
                {},
                Tint::Secondary,
                QStringLiteral("Syncing\u2026"),
                QStringLiteral("Updating your library and shared loans")};
    case Kind::connected: {
        QString detail;
        // A sync time wins over the account email, and the fixed sentence appears only when both
        // are absent. In a US English locale a sync at 14:05 reads like "Last synced 2:05 PM".
        if (lastSuccessfulSync) {
            // The time of day only, also when the last sync was on an earlier day.
            const QTime time = lastSuccessfulSync->toTimeZone(DayCalendar::current().timeZone()).time();
            detail = QStringLiteral("Last synced ") + locale.toString(time, QLocale::ShortFormat);
        } else if (accountEmail) {
            detail = *accountEmail;
        } else {
            detail = QStringLiteral("Your library and wishlist are ready to sync");
        }
        return {false, QStringLiteral("checkmark.icloud.fill"), Tint::Emerald, QStringLiteral("Cloud connected"),
                detail};
    }
    case Kind::needsAttention:
        // The message is passed on unchanged, so an empty one leaves the detail line blank.
        return {false, QStringLiteral("exclamationmark.icloud.fill"), Tint::Red, QStringLiteral("Sync needs attention"),
                state.message};
    }
    // Reached only by a kind without a case above; it yields empty texts, no symbol and no
    // spinner.
    return {};
}

CloudSyncStatusRules::Presentation CloudSyncStatusRules::presentation(const CloudSession &session,
                                                                      const QLocale &locale)
{
    return presentation(session.syncState(), session.lastSuccessfulSync(), session.accountEmail(), locale);
}

} // namespace tomekeeper
