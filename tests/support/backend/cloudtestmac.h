#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tomekeeper {

class BackendGateway;
class CloudSession;
class InMemoryNotificationCenter;
class MemoryAuthStorage;
class ModelContainer;
class ModelContext;
class Preferences;
class ReminderService;
class SharedLoanStore;

// One computer of the cloud tests: its own library file, settings, stored sign-in, backend client (its own
// network stack, no proxy) and cloud session, all inside its own temporary folder, talking to a shared
// gateway. Several of them make two computers of one account, or two accounts.
class CloudTestMac {
public:
    // The gateway must answer codes with `code` (BackendGateway::setFixedCode).
    explicit CloudTestMac(BackendGateway &gateway, QString code = QStringLiteral("123456"));
    ~CloudTestMac();
    CloudTestMac(const CloudTestMac &) = delete;
    CloudTestMac &operator=(const CloudTestMac &) = delete;

    bool isValid() const { return m_valid; }
    ModelContext &context();
    CloudSession &session() { return *m_session; }
    Preferences &preferences() { return *m_preferences; }
    SharedLoanStore &sharedLoans() { return *m_sharedLoans; }
    ReminderService &reminders() { return *m_reminders; }
    // Reminders and the session's announcements land here.
    InMemoryNotificationCenter &notifications() { return *m_center; }
    QString folder() const { return m_folder.path(); }

    // Through the real code flow; false when any step failed.
    bool signIn(const QString &email);
    bool signOut();
    // Runs the personal sync to its end; false when it recorded a failure.
    bool syncPersonalLibrary();

private:
    BackendGateway &m_gateway;
    QString m_code;
    QTemporaryDir m_folder;
    bool m_valid = false;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<Preferences> m_preferences;
    std::shared_ptr<MemoryAuthStorage> m_storage;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<CloudSession> m_session;
    std::unique_ptr<SharedLoanStore> m_sharedLoans;
};

} // namespace tomekeeper
