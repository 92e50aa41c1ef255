#include "support/backend/cloudtestmac.h"

#include "models/libraryschema.h"
#include "platform/inmemorynotificationcenter.h"
#include "platform/memoryauthstorage.h"
#include "platform/networkbackendclient.h"
#include "platform/preferences.h"
#include "services/cloudsession.h"
#include "services/reminderservice.h"
#include "services/sharedloanstore.h"
#include "store/modelcontainer.h"
#include "store/modelcontext.h"
#include "store/storeerror.h"
#include "support/backend/backendgateway.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

namespace tomekeeper {

CloudTestMac::CloudTestMac(BackendGateway &gateway, QString code)
    : m_gateway(gateway)
    , m_code(std::move(code))
{
    if (!m_folder.isValid())
        return;
    StoreError error;
    m_container = ModelContainer::open(QDir(m_folder.path()).filePath(QStringLiteral("library.store")),
                                       LibrarySchema::schema(), &error);
    if (!m_container)
        return;
    m_container->mainContext().setAutosaveDelay(0);
    m_preferences = Preferences::inFile(QDir(m_folder.path()).filePath(QStringLiteral("settings.ini")));
    m_storage = std::make_shared<MemoryAuthStorage>();
    m_center = std::make_unique<InMemoryNotificationCenter>();
    m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
    BackendClientConfiguration configuration{gateway.url(), gateway.apiKey(), true,
                                             [] { return QDateTime::currentSecsSinceEpoch(); }};
    m_session = std::make_unique<CloudSession>(std::make_unique<NetworkBackendClient>(configuration, m_storage),
                                               *m_preferences, m_reminders.get());
    m_session->setCoverUploadLedgerFolder(QDir(m_folder.path()).filePath(QStringLiteral("Cover Uploads")));
    m_session->setNotificationCenter(m_center.get());
    m_sharedLoans = std::make_unique<SharedLoanStore>(*m_session);
    m_valid = true;
}

CloudTestMac::~CloudTestMac()
{
    m_sharedLoans.reset();
    m_session.reset();
    m_reminders.reset();
    m_container.reset();
}

ModelContext &CloudTestMac::context()
{
    return m_container->mainContext();
}

bool CloudTestMac::signIn(const QString &email)
{
    std::optional<std::optional<CloudFailure>> sent;
    m_session->sendCode(email, [&](const std::optional<CloudFailure> &failure) { sent = failure; });
    if (!QTest::qWaitFor([&] { return sent.has_value(); }, 20000) || *sent)
        return false;
    std::optional<std::optional<CloudFailure>> verified;
    m_session->verifyCode(m_code, email, context(),
                          [&](const std::optional<CloudFailure> &failure, bool) { verified = failure; });
    if (!QTest::qWaitFor([&] { return verified.has_value(); }, 20000) || *verified)
        return false;
    return m_session->isSignedIn();
}

bool CloudTestMac::signOut()
{
    std::optional<std::optional<CloudFailure>> result;
    m_session->signOut(context(), [&](const std::optional<CloudFailure> &failure) { result = failure; });
    return QTest::qWaitFor([&] { return result.has_value(); }, 60000) && !*result;
}

bool CloudTestMac::syncPersonalLibrary()
{
    bool ended = false;
    m_session->syncPersonalLibrary(context(), [&] { ended = true; });
    return QTest::qWaitFor([&] { return ended; }, 120000) && !m_session->lastSyncError();
}

} // namespace tomekeeper
