#pragma once

#include "models/libraryschema.h"
#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontainer.h"
#include "store/modelcontext.h"
#include "store/storeerror.h"
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace tomekeeper {

// Runs the event loop until the condition holds, or false when the time runs out first.
inline bool waitFor(const std::function<bool()> &condition, qint64 limitMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A session of its own settings file and sign-in storage.
struct BenchAccount {
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CloudSession> session;
};

// The test backend the cloud benches measure against: a private cluster and the loopback gateway, whose
// sign-in code is always 123456, with a temporary folder for the bench's library and settings.
class BenchBackend {
public:
    // False, with the reason on the error stream, when either could not start.
    bool start()
    {
        if (m_postgres.start() != TestPostgres::Start::started) {
            std::fprintf(stderr, "%s\n", qPrintable(m_postgres.errorString()));
            return false;
        }
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        if (!m_gateway) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        m_gateway->setFixedCode(QStringLiteral("123456"));
        return true;
    }

    BackendGateway &gateway() { return *m_gateway; }
    QTemporaryDir &folder() { return m_folder; }

    // A library file in the folder, or null with the reason on the error stream.
    ModelContext *openLibrary()
    {
        StoreError error;
        m_library =
            ModelContainer::open(m_folder.filePath(QStringLiteral("Library.store")), LibrarySchema::schema(), &error);
        if (!m_library) {
            std::fprintf(stderr, "%s\n", qPrintable(error.description()));
            return nullptr;
        }
        return &m_library->mainContext();
    }

    // Sends the code to `email` and enters it; false when the session is not signed in afterwards.
    static bool signIn(CloudSession &session, const QString &email, ModelContext &context)
    {
        bool sent = false;
        session.sendCode(email, [&](const std::optional<CloudFailure> &) { sent = true; });
        waitFor([&] { return sent; }, 60000);
        bool verified = false;
        session.verifyCode(QStringLiteral("123456"), email, context,
                           [&](const std::optional<CloudFailure> &, bool) { verified = true; });
        waitFor([&] { return verified; }, 60000);
        return session.isSignedIn();
    }

    // A new session against the gateway, signed in as `email` (see `session->isSignedIn()`).
    BenchAccount signIn(const QString &email, ModelContext &context)
    {
        BenchAccount account;
        account.preferences = Preferences::inFile(m_folder.filePath(email + QStringLiteral(".ini")));
        BackendClientConfiguration configuration{m_gateway->url(), m_gateway->apiKey(), true,
                                                 [] { return QDateTime::currentSecsSinceEpoch(); }};
        account.session = std::make_unique<CloudSession>(
            std::make_unique<NetworkBackendClient>(configuration, std::make_shared<MemoryAuthStorage>()),
            *account.preferences, nullptr);
        signIn(*account.session, email, context);
        return account;
    }

private:
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
    QTemporaryDir m_folder;
    std::unique_ptr<ModelContainer> m_library;
};

} // namespace tomekeeper
