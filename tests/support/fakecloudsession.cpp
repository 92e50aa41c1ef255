#include "support/fakecloudsession.h"

#include "store/uuidtext.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tomekeeper {

FakeCloudSession::FakeCloudSession()
    : m_preferences(Preferences::inFile(m_folder.filePath(QStringLiteral("settings.ini"))))
{
    auto client = std::make_unique<FakeBackendClient>();
    m_client = client.get();
    m_session = std::make_unique<CloudSession>(std::move(client), *m_preferences, nullptr);
}

bool FakeCloudSession::signIn(const QUuid &user, ModelContext &context, const QString &email)
{
    m_client->user = AuthUser{user, email};
    bool signedIn = false;
    m_session->verifyCode(QStringLiteral("123456"), email, context,
                          [&](const std::optional<CloudFailure> &failure, bool) { signedIn = !failure; });
    m_client->answer(0);
    m_client->answerJson(
        0,
        QJsonDocument(QJsonObject{{"user_id", uuidText(user)}, {"email", email}, {"default_loan_weeks", 26}}).toJson());
    return signedIn && m_session->isSignedIn();
}

} // namespace tomekeeper
