#pragma once

#include "platform/backend/backenderror.h"
#include "platform/backend/restrequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

// The signed-in account as the sign-in session names it.
struct AuthUser {
    QUuid id;
    std::optional<QString> email;
};

// The hosted backend: sign-in with e-mailed codes, the current session (refreshed when it is about to
// expire, one refresh at a time), table reads and writes, procedure calls and the cover files. Every
// answer arrives later on the main thread; every failure is a BackendError.
class BackendClient {
public:
    using Done = std::function<void(const std::optional<BackendError> &error)>;
    // Neither a user nor an error: nobody is signed in.
    using SessionDone =
        std::function<void(const std::optional<AuthUser> &user, const std::optional<BackendError> &error)>;
    struct Reply {
        std::optional<BackendError> error;
        int status = 0;
        QByteArray body;
    };
    using ReplyDone = std::function<void(const Reply &reply)>;
    using RowsDone = std::function<void(const QJsonArray &rows, const std::optional<BackendError> &error)>;

    virtual ~BackendClient() = default;

    // Auth.
    virtual void sendCode(const QString &email, Done done) = 0;
    virtual void verifyCode(const QString &email, const QString &code, Done done) = 0;
    virtual void currentSession(SessionDone done) = 0;
    // Ends the account's sessions everywhere, then forgets the stored one.
    virtual void signOut(Done done) = 0;

    // REST, signed in.
    virtual void send(const RestRequest &request, ReplyDone done) = 0;
    // Storage, signed in.
    virtual void upload(const QString &bucket, const QString &path, const QByteArray &bytes, const QString &contentType,
                        Done done) = 0;
    virtual void download(const QString &bucket, const QString &path, ReplyDone done) = 0;

    // Reads every row of an ordered read, one page of `pageSize` rows at a time keyed on its ascending
    // order column, since the service silently answers at most a fixed number of rows per request.
    void fetchAll(const RestRequest &request, RowsDone done, int pageSize = 1000);

    // The one object of a single-row answer, or the error.
    static std::optional<QJsonObject> object(const Reply &reply, std::optional<BackendError> *error);

    // Told when the service has ended the stored session for good and it was forgotten, before the call that
    // found out hears of it: whoever shows the account signs it out.
    void setSessionEndedHandler(std::function<void()> handler) { m_sessionEnded = std::move(handler); }

protected:
    void sessionEnded() const
    {
        if (m_sessionEnded)
            m_sessionEnded();
    }

private:
    std::function<void()> m_sessionEnded;
};

} // namespace tomekeeper
