#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class ModelContext;

// The one cloud account object. This edition has no backend client, so the session stays signed out
// and every operation that needs the backend ends at once.
class CloudSession : public QObject {
    Q_OBJECT

public:
    explicit CloudSession(QObject *parent = nullptr);

    bool hasBackendClient() const { return false; }
    bool isSignedIn() const { return m_userID.has_value(); }
    const std::optional<QUuid> &userID() const { return m_userID; }
    qsizetype borrowRequestCount() const { return 0; }
    qsizetype friendInvitationCount() const { return 0; }

    // Without a backend client this returns at once and changes nothing.
    void restoreSession(ModelContext &context);

private:
    std::optional<QUuid> m_userID;
};

} // namespace tomekeeper
