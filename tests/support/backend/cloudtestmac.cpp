/*
 * Assembles a test computer from a temporary folder, a library container, a gateway account and a
 * shared-loan store. The constructor opens the library and wires the session through
 * attachSession(); relaunch() repeats that wiring over the same container. Sync and refresh start
 * asynchronous work and pump events until a callback sets a flag. Check isValid() first, because a
 * failed setup leaves the container or the store null.
 */
#include "support/backend/cloudtestmac.h"

#include "models/libraryschema.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontainer.h"
#include "store/modelcontext.h"
#include "store/storeerror.h"
#include "support/backend/backendgateway.h"

#include <QDir>
#include <QTest>

namespace tomekeeper {

CloudTestMac::CloudTestMac(BackendGateway &gateway, QString code)
    : m_code(std::move(code))
    , m_account(gateway.url(), gateway.apiKey())
{
    if (!m_folder.isValid())
        return;
    StoreError error;
    m_container = ModelContainer::open(QDir(m_folder.path()).filePath(QStringLiteral("library.store")),
                                       LibrarySchema::schema(), &error);
    if (!m_container)
        return;
    m_container->mainContext().setAutosaveDelay(0);
    attachSession();
    m_valid = true;
}

void CloudTestMac::attachSession()
{
    session().setCoverUploadLedgerFolder(QDir(m_folder.path()).filePath(QStringLiteral("Cover Uploads")));
    session().setNotificationCenter(&notifications());
    m_sharedLoans = std::make_unique<SharedLoanStore>(session());
}

bool CloudTestMac::relaunch()
{
    // The store was built on the current session, so it goes before the relaunch replaces that
    // session.
    m_sharedLoans.reset();
    const bool restored = m_account.relaunch(context());
    // Runs even when the sign-in was not restored, so sharedLoans() has a store to return.
    attachSession();
    return restored;
}

bool CloudTestMac::refreshSharedLoans()
{
    bool ended = false;
    m_sharedLoans->refresh(context(), false, [&] { ended = true; });
    // Running past 120 seconds counts as a failure.
    return QTest::qWaitFor([&] { return ended; }, 120000) && !m_sharedLoans->errorMessage();
}

CloudTestMac::~CloudTestMac() = default;

ModelContext &CloudTestMac::context()
{
    return m_container->mainContext();
}

bool CloudTestMac::signIn(const QString &email)
{
    return m_account.signIn(email, m_code, context());
}

bool CloudTestMac::syncPersonalLibrary()
{
    bool ended = false;
    session().syncPersonalLibrary(context(), [&] { ended = true; });
    return QTest::qWaitFor([&] { return ended; }, 120000) && !session().lastSyncError();
}

} // namespace tomekeeper
