#pragma once

#include "platform/backend/backendclient.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tomekeeper {

// A backend client for ordering tests: every call is logged and waits until the test answers it, in any
// order. Session reads answer at once from `user` unless `holdSessionReads` is set.
class FakeBackendClient : public BackendClient {
public:
    struct Call {
        QString kind;   // "sendCode", "verifyCode", "session", "signOut", "rest", "upload", "download"
        QString target; // the e-mail, or the path and encoded query
        QByteArray body;
    };

    std::optional<AuthUser> user;
    bool holdSessionReads = false;

    void sendCode(const QString &email, Done done) override;
    void verifyCode(const QString &email, const QString &code, Done done) override;
    void currentSession(SessionDone done) override;
    void signOut(Done done) override;
    void send(const RestRequest &request, ReplyDone done) override;
    void upload(const QString &bucket, const QString &path, const QByteArray &bytes, const QString &contentType,
                Done done) override;
    void download(const QString &bucket, const QString &path, ReplyDone done) override;

    const QList<Call> &calls() const { return m_calls; }
    qsizetype pendingCount() const { return m_pending.size(); }
    const Call &pendingCall(qsizetype index) const { return m_pending.at(index).call; }
    // Answers the pending call at `index` (0 is the oldest still waiting).
    void answer(qsizetype index, const Reply &reply = {});
    void answerJson(qsizetype index, const QByteArray &json) { answer(index, Reply{std::nullopt, 200, json}); }
    void fail(qsizetype index, const BackendError &error) { answer(index, Reply{error, error.status, {}}); }

private:
    struct Pending {
        Call call;
        std::function<void(const Reply &)> finish;
    };
    void wait(Call call, std::function<void(const Reply &)> finish);

    QList<Call> m_calls;
    QList<Pending> m_pending;
};

} // namespace tomekeeper
