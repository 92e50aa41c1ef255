#pragma once

#include "support/gatewayaccount.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tomekeeper {

class BackendGateway;
class ModelContainer;
class SharedLoanStore;

// One computer of the cloud tests: a gateway account (its own settings, stored sign-in, backend client and
// cloud session) with a library file of its own and a shared-loan store, talking to a shared gateway.
// Several of them make two computers of one account, or two accounts.
class CloudTestMac {
public:
    // The gateway must answer codes with `code` (BackendGateway::setFixedCode).
    explicit CloudTestMac(BackendGateway &gateway, QString code = QStringLiteral("123456"));
    ~CloudTestMac();
    CloudTestMac(const CloudTestMac &) = delete;
    CloudTestMac &operator=(const CloudTestMac &) = delete;

    bool isValid() const { return m_valid; }
    ModelContext &context();
    CloudSession &session() { return m_account.session(); }
    Preferences &preferences() { return m_account.preferences(); }
    SharedLoanStore &sharedLoans() { return *m_sharedLoans; }
    ReminderService &reminders() { return m_account.reminders(); }
    // Reminders and the session's announcements land here.
    InMemoryNotificationCenter &notifications() { return m_account.notifications(); }
    QString folder() const { return m_folder.path(); }

    // Through the real code flow; false when any step failed.
    bool signIn(const QString &email);
    // Runs the personal sync to its end; false when it recorded a failure.
    bool syncPersonalLibrary();
    // Quits and launches again on the same library: a new session and shared-loan store, signed in again
    // from the stored sign-in.
    bool relaunch();
    // Runs a shared-loan refresh to its end; false when it failed.
    bool refreshSharedLoans();

private:
    void attachSession();

    QString m_code;
    QTemporaryDir m_folder;
    bool m_valid = false;
    // Outlives the account, whose session works on it.
    std::unique_ptr<ModelContainer> m_container;
    GatewayAccount m_account;
    std::unique_ptr<SharedLoanStore> m_sharedLoans;
};

} // namespace tomekeeper
