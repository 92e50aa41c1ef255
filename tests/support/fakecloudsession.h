#pragma once

#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "support/fakebackendclient.h"

#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace tomekeeper {

class ModelContext;

// A cloud session over the scriptable fake client, with its settings in a temporary folder.
class FakeCloudSession {
public:
    FakeCloudSession();

    // Signs in as `user`, answering the code check and the profile read; later session reads name the user.
    bool signIn(const QUuid &user, ModelContext &context, const QString &email = QStringLiteral("ann@x.org"));

    // Signs out, answering the push of books and people that comes first (an empty backend) and the
    // sign-out itself; other pending calls are left as they are.
    bool signOut(ModelContext &context);

    CloudSession &session() { return *m_session; }
    FakeBackendClient &client() { return *m_client; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_preferences;
    FakeBackendClient *m_client = nullptr;
    std::unique_ptr<CloudSession> m_session;
};

} // namespace tomekeeper
