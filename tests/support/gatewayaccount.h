#pragma once

#include "platform/backend/memoryauthstorage.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "services/lending/reminderservice.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace tomekeeper {

class ModelContext;

// One account of a test backend as a computer of its own would hold it: its sign-in storage, settings,
// recording notification centre, reminders and cloud session over the real HTTP client.
class GatewayAccount {
public:
    GatewayAccount(const QUrl &url, const QString &apiKey);

    // Signs in with the code the test backend accepts for every e-mail.
    bool signIn(const QString &email, const QString &code, ModelContext &context);
    void signOut(ModelContext &context);
    // A quit and a new launch: the session (and every call it had running) goes, a new one over the same
    // settings and stored sign-in restores it. False when the restore did not sign in.
    bool relaunch(ModelContext &context);

    CloudSession &session() { return *m_session; }
    Preferences &preferences() { return *m_preferences; }
    ReminderService &reminders() { return *m_reminders; }
    InMemoryNotificationCenter &notifications() { return *m_notifications; }
    QUuid userID() const { return m_session->userID().value_or(QUuid()); }

private:
    std::unique_ptr<CloudSession> makeSession() const;

    QUrl m_url;
    QString m_apiKey;
    QTemporaryDir m_folder;
    std::shared_ptr<MemoryAuthStorage> m_storage;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<InMemoryNotificationCenter> m_notifications;
    std::unique_ptr<ReminderService> m_reminders;
    std::unique_ptr<CloudSession> m_session;
};

} // namespace tomekeeper
