#pragma once

#include "platform/backend/networkbackendclient.h"

#include <memory>
#include <optional>

namespace tomekeeper {

class AuthStorage;
class CloudSession;
class ContentView;
class CoverImageCache;
class LendingActions;
class ModelContainer;
class Preferences;
class ReminderService;
class UserNotificationCenter;
class SharedLoanStore;
class TextRecognizer;
class ToolbarScrollState;
class UpdateChecker;

// Owns the store, the three shared objects and everything else the screens are given, for the life of the
// process, and the one window, to which it hands them.
class TomekeeperApp {
public:
    TomekeeperApp();
    ~TomekeeperApp();

    // Where the cloud edition's backend client goes and where it keeps its session, in place of the build's
    // own settings and the keychain (the sandbox and the tests); set before start(). The Hollin Edition
    // ignores it and never creates a client.
    struct CloudClientSettings {
        BackendClientConfiguration configuration;
        std::shared_ptr<AuthStorage> storage;
    };
    void setCloudClientSettings(CloudClientSettings settings) { m_cloudClientSettings = std::move(settings); }

    // Opens the store and creates the cloud session; false (after telling standard error why) when
    // the library cannot be opened.
    bool start();
    // Builds the window content, creating the shared-loan store, the update checker and the window's scroll
    // state, cover cache and text recognizer on first use.
    ContentView &window();

    ModelContainer &container() const { return *m_container; }
    Preferences &preferences() const { return *m_preferences; }
    ReminderService &reminders() const { return *m_reminders; }
    LendingActions &lending() const { return *m_lending; }
    CloudSession &cloudSession() const { return *m_cloudSession; }
    SharedLoanStore *sharedLoanStore() const { return m_sharedLoanStore.get(); }
    UpdateChecker *updateChecker() const { return m_updateChecker.get(); }

private:
    std::unique_ptr<CloudSession> makeCloudSession();

    std::optional<CloudClientSettings> m_cloudClientSettings;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<UserNotificationCenter> m_notifications;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<LendingActions> m_lending;
    std::unique_ptr<CloudSession> m_cloudSession;
    std::unique_ptr<SharedLoanStore> m_sharedLoanStore;
    std::unique_ptr<UpdateChecker> m_updateChecker;
    std::unique_ptr<ToolbarScrollState> m_scrollState;
    std::unique_ptr<CoverImageCache> m_covers;
    std::shared_ptr<const TextRecognizer> m_textRecognizer;
    std::unique_ptr<ContentView> m_window;
};

} // namespace tomekeeper
