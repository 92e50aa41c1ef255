#pragma once

#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "services/updates/updatechecker.h"
#include "store/modelcontainer.h"
#include "support/faketextrecognizer.h"
#include "views/common/coverimagecache.h"
#include "views/common/toolbarscrollstate.h"
#include "views/common/viewenvironment.h"

#include <QTemporaryDir>

#include <memory>

namespace tomekeeper {

// Everything a screen of the window is given, with an in-memory library and settings in a temporary file,
// so widget tests never touch the user's data or settings.
class ViewFixture {
public:
    ViewFixture();

    ModelContext &context() const { return m_container->mainContext(); }
    Preferences &preferences() const { return *m_preferences; }
    QString settingsPath() const { return m_folder.filePath(QStringLiteral("settings.ini")); }
    CloudSession &cloudSession() { return m_session; }
    SharedLoanStore &sharedLoanStore() { return m_sharedLoans; }
    UpdateChecker &updateChecker() { return m_updateChecker; }
    // Reminders go to an in-memory centre, as if the program ran installed.
    InMemoryNotificationCenter &notifications() { return m_notifications; }
    ReminderService &reminders() { return m_reminders; }
    LendingActions &lending() { return *m_lending; }
    ToolbarScrollState &scrollState() { return m_scrollState; }
    CoverImageCache &covers() { return m_covers; }
    // Set it up before a screen starts reading a photo.
    FakeTextRecognizer &textRecognizer() { return *m_textRecognizer; }
    ViewEnvironment environment() { return environment(m_session, m_sharedLoans); }
    // The same with another cloud session and its shared-loan store (a signed-in test account's).
    ViewEnvironment environment(CloudSession &session, SharedLoanStore &sharedLoans);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<Preferences> m_preferences;
    CloudSession m_session;
    SharedLoanStore m_sharedLoans{m_session};
    UpdateChecker m_updateChecker;
    InMemoryNotificationCenter m_notifications;
    ReminderService m_reminders{m_notifications, [] { return true; }};
    std::unique_ptr<LendingActions> m_lending;
    ToolbarScrollState m_scrollState;
    CoverImageCache m_covers;
    std::shared_ptr<FakeTextRecognizer> m_textRecognizer = std::make_shared<FakeTextRecognizer>();
};

} // namespace tomekeeper
