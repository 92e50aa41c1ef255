// Requests the cloud session makes per sign-in and per launch restore, counted at the loopback gateway, beside
// the least each flow can do (send + verify + profile; profile; refresh + profile; nothing signed out).
#include "benchbackend.h"
#include "platform/backend/memoryauthstorage.h"
#include "platform/backend/networkbackendclient.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "support/backend/backendgateway.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <cstdio>
#include <functional>

using namespace tomekeeper;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Test mode moves the standard paths to separate test locations, away from the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    BenchBackend backend;
    if (!backend.start())
        return 1;
    BackendGateway &gateway = backend.gateway();
    ModelContext *library = backend.openLibrary();
    if (!library)
        return 1;
    auto preferences = Preferences::inFile(backend.folder().filePath(QStringLiteral("settings.ini")));
    // One storage serves every session made below, so a sign-in kept by one session is there for
    // the next to restore, as it would be between two launches.
    auto storage = std::make_shared<MemoryAuthStorage>();
    // Seconds added to the client's clock. The configuration's clock holds it by reference, so it
    // must outlive the sessions.
    qint64 offset = 0;
    auto session = [&] {
        BackendClientConfiguration configuration{gateway.url(), gateway.apiKey(), true,
                                                 [&offset] { return QDateTime::currentSecsSinceEpoch() + offset; }};
        return std::make_unique<CloudSession>(std::make_unique<NetworkBackendClient>(configuration, storage),
                                              *preferences, nullptr);
    };
    auto restore = [&](CloudSession &cloud) {
        bool done = false;
        cloud.restoreSession(*library, [&] { done = true; });
        return waitFor([&] { return done; });
    };

    auto cloud = session();
    // The log is cleared after the session is built and just before the measured step, so only the
    // flow itself is counted.
    gateway.clearRequests();
    // The signed-out case has to come first, while the shared storage is still empty; the sign-in
    // below fills it.
    if (!restore(*cloud))
        return 1;
    const qsizetype signedOut = gateway.requests().size();

    gateway.clearRequests();
    BenchBackend::signIn(*cloud, QStringLiteral("ann@x.org"), *library);
    const qsizetype signIn = gateway.requests().size();

    cloud = session();
    gateway.clearRequests();
    restore(*cloud);
    const qsizetype validRestore = gateway.requests().size();

    // Both clocks move ahead by the same 7200 seconds, two hours, so that client and gateway agree
    // on the time while the stored token has run out.
    offset = 7200;
    gateway.setClock([] { return QDateTime::currentDateTimeUtc().addSecs(7200); });
    cloud = session();
    gateway.clearRequests();
    restore(*cloud);
    const qsizetype expiredRestore = gateway.requests().size();
    // A restore that gave up early could show a low count too, so the figure stands only when the
    // session ended signed in.
    if (!cloud->isSignedIn()) {
        std::fprintf(stderr, "the restore with an expired token did not sign in\n");
        return 1;
    }

    std::printf("requests per sign-in                      %lld   (floor 3: send, verify, profile)\n",
                (long long)signIn);
    std::printf("requests per launch restore, valid token  %lld   (floor 1: profile)\n", (long long)validRestore);
    std::printf("requests per launch restore, expired      %lld   (floor 2: refresh, profile)\n",
                (long long)expiredRestore);
    std::printf("requests per launch restore, signed out   %lld   (floor 0)\n", (long long)signedOut);
    return 0;
}
