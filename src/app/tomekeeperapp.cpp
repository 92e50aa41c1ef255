#include "app/tomekeeperapp.h"

#include "app/appedition.h"
#include "buildconfig.h"
#include "models/booktitleorder.h"
#include "platform/backend/keychainauthstorage.h"
#include "platform/desktop/applicationbundle.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/desktopnotificationcenter.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/backup/backupservice.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "services/updates/updatechecker.h"
#include "store/modelcontainer.h"
#include "views/common/coverimagecache.h"
#include "views/common/toolbarscrollstate.h"
#include "views/common/viewenvironment.h"
#include "views/window/contentview.h"

#include <QDBusConnection>

#include <cstdio>

namespace tomekeeper {

TomekeeperApp::TomekeeperApp() = default;

TomekeeperApp::~TomekeeperApp()
{
    // The window goes first: its screens hold records of the context.
    m_window.reset();
}

bool TomekeeperApp::start()
{
    StoreError error;
    m_container = AppEdition::makeContainer(&error);
    if (!m_container) {
        const QByteArray message = (QStringLiteral("Could not open the library: ") + error.description()).toUtf8();
        std::fprintf(stderr, "%s\n", message.constData());
        return false;
    }
    // All Books' order is sorted on other threads while the rest of the launch goes on.
    m_container->mainContext().attachment<BookTitleOrder>().prepareInBackground();
    m_preferences = Preferences::standard();
    // Only the installed program keeps and delivers reminders; a development build must not use up
    // the ones the installed copy scheduled.
    if (ApplicationBundle::runsFromApplicationBundle())
        m_notifications =
            std::make_unique<DesktopNotificationCenter>(AppEdition::storeFolder(), QDBusConnection::sessionBus());
    else
        m_notifications = std::make_unique<InMemoryNotificationCenter>();
    m_reminders = std::make_unique<ReminderService>(*m_notifications);
    m_lending = std::make_unique<LendingActions>(m_container->mainContext(), *m_reminders);
    m_cloudSession = makeCloudSession();
    m_cloudSession->setNotificationCenter(m_notifications.get());
    return true;
}

std::unique_ptr<CloudSession> TomekeeperApp::makeCloudSession()
{
    if constexpr (!buildconfig::cloudEdition)
        return std::make_unique<CloudSession>();
    std::optional<CloudClientSettings> settings = m_cloudClientSettings;
    const QString url = QString::fromUtf8(buildconfig::cloudBackendURL);
    const QString key = QString::fromUtf8(buildconfig::cloudPublishableKey);
    if (!settings && !url.isEmpty() && !key.isEmpty())
        settings = CloudClientSettings{BackendClientConfiguration{QUrl(url), key, false, {}},
                                       std::make_shared<KeychainAuthStorage>(QStringLiteral("Quillory"))};
    // Without both settings the edition has no client and stays not configured.
    if (!settings)
        return std::make_unique<CloudSession>();
    return std::make_unique<CloudSession>(
        std::make_unique<NetworkBackendClient>(settings->configuration, settings->storage), *m_preferences,
        m_reminders.get());
}

ContentView &TomekeeperApp::window()
{
    if (!m_window) {
        if (!m_sharedLoanStore)
            m_sharedLoanStore =
                std::make_unique<SharedLoanStore>(*m_cloudSession, m_reminders.get(), m_notifications.get());
        if (!m_updateChecker)
            m_updateChecker = std::make_unique<UpdateChecker>();
        m_scrollState = std::make_unique<ToolbarScrollState>();
        m_covers = std::make_unique<CoverImageCache>();
        m_textRecognizer = std::make_shared<TesseractTextRecognizer>();
        m_window = std::make_unique<ContentView>(
            ViewEnvironment{m_container->mainContext(), *m_preferences, *m_cloudSession, *m_sharedLoanStore,
                            *m_updateChecker, *m_reminders, *m_lending, *m_scrollState, *m_covers, m_textRecognizer});
        // Written in slices on the event loop, so a large library does not hold up the window.
        m_window->setDailyBackup([](ModelContext &context) { BackupService::startDailyBackupIfNeeded(context); });
    }
    return *m_window;
}

} // namespace tomekeeper
