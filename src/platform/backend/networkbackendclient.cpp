/*
 * Sends auth, table and file requests over HTTP and keeps one session in memory, backed by an
 * AuthStorage. Signed-in calls go through authorized, which gets a token from validSession; that
 * loads the stored session once and refreshes it when it is close to its end. All requests end in
 * perform, which applies size and time limits. Callers that arrive during a load or a refresh wait
 * in a list and are answered together. Storage may answer late, so its callbacks check that the
 * client still exists.
 */
#include "platform/backend/networkbackendclient.h"

#include "platform/backend/authstorage.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

namespace tomekeeper {

namespace {

constexpr const char *apiVersion = "2024-01-01";

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// The field names must match those sessionFromAnswer reads, since this text is what loadStored
// parses on the next run.
QByteArray sessionJson(const QString &access, const QString &refresh, qint64 expiresAt, const AuthUser &user)
{
    QJsonObject userObject{{QStringLiteral("id"), user.id.toString(QUuid::WithoutBraces)}};
    if (user.email)
        userObject.insert(QStringLiteral("email"), *user.email);
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access},
                                     {QStringLiteral("refresh_token"), refresh},
                                     {QStringLiteral("expires_at"), expiresAt},
                                     {QStringLiteral("user"), userObject}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

NetworkBackendClient::NetworkBackendClient(BackendClientConfiguration configuration,
                                           std::shared_ptr<AuthStorage> storage, QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_storage(std::move(storage))
    , m_network(new QNetworkAccessManager(this))
{
    // Without this the manager follows the application's proxy settings.
    if (m_configuration.bypassProxy)
        m_network->setProxy(QNetworkProxy::NoProxy);
}

NetworkBackendClient::~NetworkBackendClient() = default;

// Built from the host alone, so addresses that differ only in port or path share one entry.
// Changing the prefix would leave stored sessions unfound and users signed out.
QString NetworkBackendClient::storageKey() const
{
    return QStringLiteral("quillory.session.") + m_configuration.url.host();
}

// Counts whole seconds since the epoch, the same unit as expiresAt; a configured clock has to use
// it too.
qint64 NetworkBackendClient::now() const
{
    return m_configuration.now ? m_configuration.now() : QDateTime::currentSecsSinceEpoch();
}

QNetworkRequest NetworkBackendClient::request(const QString &path, const QByteArray &query) const
{
    QUrl url = m_configuration.url;
    // Drops one trailing slash of the base path, as the added path begins with its own: "/base/"
    // and "/auth/v1/otp" give "/base/auth/v1/otp".
    url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + path);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    QNetworkRequest request(url);
    // With manual handling a 3xx answer comes back to perform, which reports it as an error, and
    // the key and token headers are not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMilliseconds);
    request.setRawHeader("apikey", m_configuration.publishableKey.toUtf8());
    return request;
}

// Calls answer with a transport error, or with the status and body of any answer outside 3xx. A
// refusal such as 404 is not an error here; callers judge the status themselves.
void NetworkBackendClient::perform(QNetworkRequest request, const QByteArray &method, const QByteArray &body,
                                   Limits limits, Answer answer)
{
    QNetworkReply *reply = m_network->sendCustomRequest(request, method, body);
    enum class Ended { no, tooLarge, tooSlow };
    // Shared by the three handlers below. The first limit reached records its reason, and the
    // finished handler needs it because an aborted reply alone does not tell which limit it was.
    auto ended = std::make_shared<Ended>(Ended::no);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limits, ended](qint64 received, qint64 total) {
        // The total is the announced length, or -1 if unknown. With a limit of 1000 bytes, an
        // announced 5000 is stopped at the first progress report, while an unannounced body is
        // stopped once more than 1000 bytes have arrived.
        if (*ended == Ended::no && (received > limits.bytes || total > limits.bytes)) {
            *ended = Ended::tooLarge;
            reply->abort();
        }
    });
    // The transfer timeout only fires while nothing arrives; a server sending a byte now and then would
    // hold the request open for ever without this.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, ended] {
        if (*ended == Ended::no) {
            *ended = Ended::tooSlow;
            reply->abort();
        }
    });
    // The timer is a child of the reply and goes away with it, so a finished request leaves no
    // deadline behind.
    deadline->start(limits.milliseconds);
    // The client is the connection's context, so answer is not called after the client has been
    // destroyed.
    connect(reply, &QNetworkReply::finished, this, [reply, ended, answer = std::move(answer)] {
        reply->deleteLater();
        // The recorded reason comes first, since an aborted reply may already carry a status and
        // would otherwise pass for a complete answer.
        if (*ended == Ended::tooLarge)
            return answer(0, {}, BackendError::answerTooLarge());
        if (*ended == Ended::tooSlow)
            return answer(0, {}, BackendError::tooSlow());
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer arrived, so the network layer's own text is reported.
        if (!statusAttribute.isValid())
            return answer(0, {}, BackendError::transport(reply->errorString()));
        const int status = statusAttribute.toInt();
        if (status >= 300 && status < 400)
            return answer(status, {}, BackendError::redirectRefused(status));
        answer(status, reply->readAll(), std::nullopt);
    });
}

// Leaves the session alone: callers pass a bearer token where the endpoint needs one, and an empty
// bearer sends no Authorization header.
void NetworkBackendClient::postAuth(const QString &path, const QByteArray &query, const QJsonObject &body,
                                    const QString &bearer, Answer answer)
{
    QNetworkRequest auth = request(QStringLiteral("/auth/v1") + path, query);
    auth.setRawHeader("Content-Type", "application/json;charset=UTF-8");
    auth.setRawHeader("X-Supabase-Api-Version", apiVersion);
    if (!bearer.isEmpty())
        auth.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    perform(auth, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), jsonLimits(), std::move(answer));
}

// Success only means the service accepted the request; the session comes later from verifyCode.
// With create_user set, an address without an account gets one.
void NetworkBackendClient::sendCode(const QString &email, Done done)
{
    postAuth(QStringLiteral("/otp"), {},
             QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), true}}, {},
             [done](int status, const QByteArray &body, const std::optional<BackendError> &transport) {
                 if (transport)
                     return done(transport);
                 if (!isSuccess(status))
                     return done(BackendError::fromAnswer(BackendError::Layer::Auth, status, body));
                 done(std::nullopt);
             });
}

// Reads both stored bytes and, through sessionFromAuthAnswer, fresh answers. Missing fields become
// empty or zero.
std::optional<NetworkBackendClient::Session> NetworkBackendClient::sessionFromAnswer(const QByteArray &body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonObject user = object.value(QStringLiteral("user")).toObject();
    Session session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    session.expiresAt = qint64(object.value(QStringLiteral("expires_at")).toDouble());
    session.user.id = QUuid::fromString(user.value(QStringLiteral("id")).toString());
    const QJsonValue email = user.value(QStringLiteral("email"));
    if (email.isString() && !email.toString().isEmpty())
        session.user.email = email.toString();
    // A session lacking a token, an end time or a valid user id is refused whole, so the rest of
    // the client can rely on all four; only the e-mail is optional.
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresAt <= 0 ||
        session.user.id.isNull())
        return std::nullopt;
    return session;
}

// An expires_at in the answer wins. Otherwise it is worked out from the lifetime: at second 1000
// an expires_in of 3600 gives 4600.
std::optional<NetworkBackendClient::Session> NetworkBackendClient::sessionFromAuthAnswer(const QByteArray &body) const
{
    QJsonObject object = QJsonDocument::fromJson(body).object();
    // An answer may give the lifetime only; the stored session keeps the moment it ends.
    if (!object.contains(QStringLiteral("expires_at")) && object.value(QStringLiteral("expires_in")).isDouble())
        object.insert(QStringLiteral("expires_at"),
                      double(now() + qint64(object.value(QStringLiteral("expires_in")).toDouble())));
    return sessionFromAnswer(QJsonDocument(object).toJson());
}

void NetworkBackendClient::verifyCode(const QString &email, const QString &code, Done done)
{
    postAuth(QStringLiteral("/verify"), {},
             QJsonObject{{QStringLiteral("type"), QStringLiteral("email")},
                         {QStringLiteral("email"), email},
                         {QStringLiteral("token"), code}},
             {}, [this, done](int status, const QByteArray &body, const std::optional<BackendError> &transport) {
                 if (transport)
                     return done(transport);
                 if (!isSuccess(status))
                     return done(BackendError::fromAnswer(BackendError::Layer::Auth, status, body));
                 const std::optional<Session> session = sessionFromAuthAnswer(body);
                 if (!session)
                     return done(BackendError::unreadableAnswer());
                 // The stored session is loaded first, because a load still under way would
                 // overwrite the new session when it finished.
                 loadStored([this, session, done] { adopt(*session, [done] { done(std::nullopt); }); });
             });
}

void NetworkBackendClient::loadStored(std::function<void()> loaded)
{
    if (m_loaded)
        return loaded();
    // The waiter is queued before the storage is asked, since a storage may answer within the
    // retrieve call. Only the first waiter starts a retrieve.
    m_loadWaiters.push_back(std::move(loaded));
    if (m_loadWaiters.size() > 1)
        return;
    QPointer<NetworkBackendClient> self(this);
    m_storage->retrieve(storageKey(), [self](const std::optional<QByteArray> &bytes) {
        if (!self)
            return;
        self->m_loaded = true;
        // Bytes that do not parse leave no session, which later reads as signed out and not as an
        // error.
        if (bytes)
            self->m_session = sessionFromAnswer(*bytes);
        // The list is emptied before the waiters run, so a waiter can call back into the client
        // without changing the list being walked.
        for (const auto &waiter : std::exchange(self->m_loadWaiters, {}))
            waiter();
    });
}

// Takes over a new session in memory before saving it, so calls made while the storage is busy
// already use the new token.
void NetworkBackendClient::adopt(const Session &session, std::function<void()> stored)
{
    m_loaded = true;
    m_session = session;
    QPointer<NetworkBackendClient> self(this);
    m_storage->store(storageKey(),
                     sessionJson(session.accessToken, session.refreshToken, session.expiresAt, session.user),
                     [self, stored](bool) {
                         if (self && stored)
                             stored();
                     });
}

void NetworkBackendClient::forget(std::function<void()> forgotten)
{
    // Memory is cleared before the storage is asked, so calls made in between find nobody signed
    // in. m_loaded stays set, and the old entry is not read again.
    m_session.reset();
    QPointer<NetworkBackendClient> self(this);
    m_storage->remove(storageKey(), [self, forgotten](bool) {
        if (self && forgotten)
            forgotten();
    });
}

// Answers in one of three ways: a session, an error, or neither when nobody is signed in. Callers
// have to tell the last two apart.
void NetworkBackendClient::validSession(SessionReady done)
{
    loadStored([this, done] {
        if (!m_session)
            return done(std::nullopt, std::nullopt);
        // If the margin were 60 seconds, a session with 60 seconds left would be used as it is and
        // one with 59 would be refreshed first.
        if (m_session->expiresAt - now() >= refreshMarginSeconds)
            return done(m_session, std::nullopt);
        refresh(done);
    });
}

void NetworkBackendClient::refresh(SessionReady done)
{
    m_refreshWaiters.push_back(std::move(done));
    if (m_refreshWaiters.size() > 1)
        return; // one refresh at a time: a second use of the old token could end the session
    // Each way out of a refresh must go through finish. If one did not, the waiters would stay
    // queued and every later refresh would wait behind them for ever.
    auto finish = [this](const std::optional<Session> &session, const std::optional<BackendError> &error) {
        for (const auto &waiter : std::exchange(m_refreshWaiters, {}))
            waiter(session, error);
    };
    // The session may have been forgotten since the caller looked; the waiters then hear that
    // nobody is signed in.
    if (!m_session)
        return finish(std::nullopt, std::nullopt);
    postAuth(QStringLiteral("/token"), "grant_type=refresh_token",
             QJsonObject{{QStringLiteral("refresh_token"), m_session->refreshToken}}, {},
             [this, finish](int status, const QByteArray &body, const std::optional<BackendError> &transport) {
                 // A dropped connection or a server fault keeps the stored session for the next try.
                 if (transport)
                     return finish(std::nullopt, transport);
                 if (!isSuccess(status)) {
                     const BackendError error = BackendError::fromAnswer(BackendError::Layer::Auth, status, body);
                     // Only codes that rule out any further use of the session remove it. Other
                     // refusals go to the waiters and leave it stored.
                     if (error.endsSession())
                         return forget([this, finish, error] {
                             // The handler is told before the waiters, so the account is already
                             // shown as signed out when their errors arrive.
                             sessionEnded();
                             finish(std::nullopt, error);
                         });
                     return finish(std::nullopt, error);
                 }
                 const std::optional<Session> session = sessionFromAuthAnswer(body);
                 if (!session)
                     return finish(std::nullopt, BackendError::unreadableAnswer());
                 // The waiters continue only after the storage has answered, as the refresh token
                 // may have been replaced and the old one should not be what remains stored.
                 adopt(*session, [finish, session] { finish(session, std::nullopt); });
             });
}

// Passes on only the user, so the tokens stay inside the client.
void NetworkBackendClient::currentSession(SessionDone done)
{
    validSession([done](const std::optional<Session> &session, const std::optional<BackendError> &error) {
        if (error)
            return done(std::nullopt, error);
        if (!session)
            return done(std::nullopt, std::nullopt);
        done(session->user, std::nullopt);
    });
}

// Goes through validSession so that the logout request carries a token that has not run out. On a
// transport error or another refusal the session is kept, and the user can try again.
void NetworkBackendClient::signOut(Done done)
{
    validSession([this, done](const std::optional<Session> &session, const std::optional<BackendError> &error) {
        // A refresh the service refused for good has forgotten the session already: that is signed out.
        if (error)
            return done(error->endsSession() ? std::nullopt : error);
        // Even with no session in memory the entry is removed, which also clears stored bytes that
        // could not be parsed.
        if (!session)
            return forget([done] { done(std::nullopt); });
        postAuth(QStringLiteral("/logout"), "scope=global", {}, session->accessToken,
                 [this, done](int status, const QByteArray &body, const std::optional<BackendError> &transport) {
                     if (transport)
                         return done(transport);
                     if (!isSuccess(status)) {
                         const BackendError refusal = BackendError::fromAnswer(BackendError::Layer::Auth, status, body);
                         // A session the service no longer knows is the wanted result, so it is
                         // forgotten like a successful logout.
                         if (refusal.code != QLatin1String("session_not_found"))
                             return done(refusal);
                     }
                     forget([done] { done(std::nullopt); });
                 });
    });
}

// Runs a request with the current token and repeats it at most once after an expired-token
// refusal. The lambdas copy all arguments so that the request can be sent again in full.
void NetworkBackendClient::authorized(const QByteArray &method, const QString &path, const QByteArray &query,
                                      const QByteArray &body, QList<QPair<QByteArray, QByteArray>> headers,
                                      BackendError::Layer layer, Limits limits, ReplyDone done, bool retried)
{
    validSession([=, this](const std::optional<Session> &session, const std::optional<BackendError> &error) {
        if (error)
            return done(Reply{error, 0, {}});
        // Nothing is sent without a session; the caller gets a signedOut error with status 0.
        if (!session)
            return done(Reply{BackendError::signedOut(), 0, {}});
        QNetworkRequest call = request(path, query);
        call.setRawHeader("Authorization", "Bearer " + session->accessToken.toUtf8());
        for (const auto &[name, value] : headers)
            call.setRawHeader(name, value);
        // Kept to see later whether the session has changed since this request went out.
        const QString token = session->accessToken;
        perform(call, method, body, limits,
                [=, this](int status, const QByteArray &answer, const std::optional<BackendError> &transport) {
                    if (transport)
                        return done(Reply{transport, status, {}});
                    if (isSuccess(status))
                        return done(Reply{std::nullopt, status, answer});
                    const BackendError refusal = BackendError::fromAnswer(layer, status, answer);
                    // Both the status and the code must match, so a 401 for another reason goes
                    // straight to the caller without a refresh.
                    const bool expired = status == 401 && (refusal.code == QLatin1String("PGRST301") ||
                                                           refusal.code == QLatin1String("PGRST303"));
                    // The second try arrives with retried set, so a server that keeps answering
                    // "expired" cannot cause a loop.
                    if (!expired || retried)
                        return done(Reply{refusal, status, answer});
                    // Refused before it ran: one refresh, then one more try. A refresh another call made
                    // meanwhile is used as it is.
                    auto retry = [=, this](const std::optional<Session> &, const std::optional<BackendError> &failed) {
                        if (failed)
                            return done(Reply{failed, 0, {}});
                        // The session handed to retry is not used, because authorized asks
                        // validSession again. If the session has vanished meanwhile, that run
                        // answers signedOut.
                        authorized(method, path, query, body, headers, layer, limits, done, true);
                    };
                    // If two calls went out with token A and the first refusal already brought
                    // token B, the second finds B here and needs no refresh of its own.
                    if (m_session && m_session->accessToken != token)
                        return retry(m_session, std::nullopt);
                    refresh(retry);
                });
    });
}

void NetworkBackendClient::send(const RestRequest &rest, ReplyDone done)
{
    // Indexed by the number of rest.method(), so the order must match that enum: value 2 sends
    // PATCH.
    static const QByteArray methods[] = {"GET", "POST", "PATCH", "DELETE"};
    QList<QPair<QByteArray, QByteArray>> headers;
    // The single-row type asks for a bare object in place of an array, the form
    // BackendClient::object expects.
    headers.append(
        qMakePair(QByteArray("Accept"),
                  QByteArray(rest.expectsSingleRow() ? "application/vnd.pgrst.object+json" : "application/json")));
    if (!rest.body().isEmpty())
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    // Several preferences share one header, joined by commas: "a" and "b" are sent as "a,b".
    if (!rest.preferences().isEmpty())
        headers.append(qMakePair(QByteArray("Prefer"), rest.preferences().join(QLatin1Char(',')).toUtf8()));
    authorized(methods[int(rest.method())], rest.path(), rest.encodedQuery(), rest.body(), headers,
               BackendError::Layer::Rest, jsonLimits(), std::move(done));
}

// x-upsert lets an upload replace a file already stored under the same path. Only the error
// reaches done; the body of the answer is dropped.
void NetworkBackendClient::upload(const QString &bucket, const QString &path, const QByteArray &bytes,
                                  const QString &contentType, Done done)
{
    const QString target = QStringLiteral("/storage/v1/object/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + QLatin1Char('/') +
                           QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", contentType.toUtf8()}, {"cache-control", "max-age=3600"}, {"x-upsert", "true"}};
    // The answer is small, but the request carries a whole cover.
    authorized("POST", target, {}, bytes, headers, BackendError::Layer::Storage,
               Limits{jsonAnswerCap, m_configuration.coverDeadlineMilliseconds},
               [done](const Reply &reply) { done(reply.error); });
}

void NetworkBackendClient::download(const QString &bucket, const QString &path, ReplyDone done)
{
    const QString target = QStringLiteral("/storage/v1/object/authenticated/") +
                           QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + QLatin1Char('/') +
                           QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    // Here the answer carries the file, so it gets the cover size cap as well as the cover
    // deadline.
    authorized("GET", target, {}, {}, {}, BackendError::Layer::Storage,
               Limits{coverAnswerCap, m_configuration.coverDeadlineMilliseconds}, std::move(done));
}

} // namespace tomekeeper
