/*
 * Runs one account against a live gateway, turning the session's callbacks into plain results by
 * spinning the event loop until they arrive or a time limit passes. The storage and preferences
 * belong to the account and outlive any single session, which is what lets relaunch() build a new
 * session that finds the earlier sign-in. Sign-in takes two round trips, sending the code and then
 * checking it, and stops at the first that fails.
 */
#include "support/gatewayaccount.h"

#include "platform/backend/networkbackendclient.h"

#include <QtTest>

namespace tomekeeper {

namespace {

// Each step goes through a real database and gateway, which a sanitizer on a busy machine slows to seconds.
constexpr int signInWait = 20000;

} // namespace

GatewayAccount::GatewayAccount(const QUrl &url, const QString &apiKey)
    : m_url(url)
    , m_apiKey(apiKey)
    , m_storage(std::make_shared<MemoryAuthStorage>())
    , m_preferences(Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini"))))
    , m_notifications(std::make_unique<InMemoryNotificationCenter>())
    , m_reminders(std::make_unique<ReminderService>(*m_notifications, [] { return true; }))
{
    // Made last, since makeSession() uses the storage, preferences and reminders set up above.
    m_session = makeSession();
}

std::unique_ptr<CloudSession> GatewayAccount::makeSession() const
{
    // Each session gets a client of its own, but the storage pointer is shared between them.
    BackendClientConfiguration configuration{m_url, m_apiKey, true, [] { return QDateTime::currentSecsSinceEpoch(); }};
    return std::make_unique<CloudSession>(std::make_unique<NetworkBackendClient>(configuration, m_storage),
                                          *m_preferences, m_reminders.get());
}

bool GatewayAccount::relaunch(ModelContext &context)
{
    // Dropped first: a plain assignment would build the new session while the old one was still
    // alive.
    m_session.reset();
    m_session = makeSession();
    bool restored = false;
    m_session->restoreSession(context, [&] { restored = true; });
    return QTest::qWaitFor([&] { return restored; }, signInWait) && m_session->isSignedIn();
}

bool GatewayAccount::signIn(const QString &email, const QString &code, ModelContext &context)
{
    // The outer optional tells whether the callback ran, the inner one whether it brought a
    // failure. Empty means still waiting; holding an empty inner value means success.
    std::optional<std::optional<CloudFailure>> sent;
    m_session->sendCode(email, [&](const std::optional<CloudFailure> &failure) { sent = failure; });
    if (!QTest::qWaitFor([&] { return sent.has_value(); }, signInWait) || *sent)
        return false;
    std::optional<std::optional<CloudFailure>> verified;
    m_session->verifyCode(code, email, context,
                          [&](const std::optional<CloudFailure> &failure, bool) { verified = failure; });
    if (!QTest::qWaitFor([&] { return verified.has_value(); }, signInWait))
        return false;
    return !*verified && m_session->isSignedIn();
}

void GatewayAccount::signOut(ModelContext &context)
{
    bool done = false;
    // The outcome is not reported: a failure and a success both end the wait.
    m_session->signOut(context, [&](const std::optional<CloudFailure> &) { done = true; });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
}

} // namespace tomekeeper
