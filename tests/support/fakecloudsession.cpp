/*
 * Drives a real CloudSession through sign-in and sign-out by answering the fake client's pending
 * calls in place of a backend. The constructor hands the client to the session and keeps a plain
 * pointer to it, through which signIn() and signOut() script the answers. Both run to the end
 * without an event loop of their own and report the state the session reached.
 */
#include "support/fakecloudsession.h"

#include "store/uuidtext.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tomekeeper {

FakeCloudSession::FakeCloudSession()
    : m_preferences(Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini"))))
{
    auto client = std::make_unique<FakeBackendClient>();
    // The pointer is taken before ownership moves to the session; it is valid only while that
    // session lives.
    m_client = client.get();
    m_session = std::make_unique<CloudSession>(std::move(client), *m_preferences, nullptr);
}

bool FakeCloudSession::signIn(const QUuid &user, ModelContext &context, const QString &email)
{
    // Set before the code check, so that session reads made during the sign-in already name this
    // user.
    m_client->user = AuthUser{user, email};
    bool signedIn = false;
    m_session->verifyCode(QStringLiteral("123456"), email, context,
                          [&](const std::optional<CloudFailure> &failure, bool) { signedIn = !failure; });
    m_client->answer(0);
    // Index 0 again: the first answer removed its own entry, and the profile read has taken its
    // place.
    m_client->answerJson(
        0,
        QJsonDocument(QJsonObject{{"user_id", uuidText(user)}, {"email", email}, {"default_loan_weeks", 26}}).toJson());
    return signedIn && m_session->isSignedIn();
}

bool FakeCloudSession::signOut(ModelContext &context)
{
    // The callback's failure is ignored, as the result is judged by isSignedIn() below.
    m_session->signOut(context, [](const std::optional<CloudFailure> &) {});
    // Each answer may lead to the next call, so the pending list is searched afresh each time.
    for (int step = 0; step < 100 && m_session->isSignedIn(); ++step) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < m_client->pendingCount() && found < 0; ++i) {
            const FakeBackendClient::Call &call = m_client->pendingCall(i);
            if (call.kind == QLatin1String("signOut") ||
                (call.kind == QLatin1String("rest") && (call.target.startsWith(QLatin1String("/rest/v1/books")) ||
                                                        call.target.startsWith(QLatin1String("/rest/v1/borrowers")))))
                found = i;
        }
        // With nothing left that may be answered, the loop ends early and the result is false if
        // the session is still signed in.
        if (found < 0)
            break;
        if (m_client->pendingCall(found).kind == QLatin1String("signOut"))
            m_client->answer(found);
        else
            m_client->answerJson(found, "[]");
    }
    m_client->user.reset();
    return !m_session->isSignedIn();
}

} // namespace tomekeeper
