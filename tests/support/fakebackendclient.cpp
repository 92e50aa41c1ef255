/*
 * Turns backend calls into a logged entry plus a stored callback, so that a test settles them by
 * hand. The overrides wrap the caller's callback in one that takes a Reply and pass it to wait();
 * answer() later takes the entry out and runs it. The log in m_calls only grows, while m_pending
 * shrinks with each answer.
 */
#include "support/fakebackendclient.h"

namespace tomekeeper {

void FakeBackendClient::wait(Call call, std::function<void(const Reply &)> finish)
{
    // The log takes its copy first, because the next step moves the call away.
    m_calls.append(call);
    m_pending.append({std::move(call), std::move(finish)});
}

void FakeBackendClient::answer(qsizetype index, const Reply &reply)
{
    // The entry leaves the list before its callback runs, since that callback may add new calls.
    // Later entries move down: after answer(0), the former entry 1 is entry 0.
    Pending pending = m_pending.takeAt(index);
    pending.finish(reply);
}

void FakeBackendClient::sendCode(const QString &email, Done done)
{
    wait({QStringLiteral("sendCode"), email, {}}, [done](const Reply &reply) { done(reply.error); });
}

void FakeBackendClient::verifyCode(const QString &email, const QString &code, Done done)
{
    wait({QStringLiteral("verifyCode"), email, code.toUtf8()}, [done](const Reply &reply) { done(reply.error); });
}

void FakeBackendClient::currentSession(SessionDone done)
{
    auto finish = [this, done](const Reply &reply) {
        if (reply.error)
            return done(std::nullopt, reply.error);
        // The user is read when the answer comes, so a held read sees changes made since the call.
        done(user, std::nullopt);
    };
    if (!holdSessionReads) {
        m_calls.append({QStringLiteral("session"), {}, {}});
        return finish({});
    }
    wait({QStringLiteral("session"), {}, {}}, finish);
}

void FakeBackendClient::signOut(Done done)
{
    wait({QStringLiteral("signOut"), {}, {}}, [this, done](const Reply &reply) {
        // A failed sign-out leaves the user in place.
        if (!reply.error)
            user.reset();
        done(reply.error);
    });
}

void FakeBackendClient::send(const RestRequest &request, ReplyDone done)
{
    wait({QStringLiteral("rest"), request.path() + QLatin1Char('?') + QString::fromLatin1(request.encodedQuery()),
          request.body()},
         done);
}

void FakeBackendClient::upload(const QString &bucket, const QString &path, const QByteArray &bytes, const QString &,
                               Done done)
{
    wait({QStringLiteral("upload"), bucket + QLatin1Char('/') + path, bytes},
         [done](const Reply &reply) { done(reply.error); });
}

void FakeBackendClient::download(const QString &bucket, const QString &path, ReplyDone done)
{
    wait({QStringLiteral("download"), bucket + QLatin1Char('/') + path, {}}, done);
}

} // namespace tomekeeper
