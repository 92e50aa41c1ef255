/*
 * Answers HTTP requests on a local port the way a hosted backend would, with PostgreSQL behind it
 * and uploaded bytes in a directory. Each connection carries one request: read() gathers it, logs
 * it, applies any queued fault, and otherwise passes it to handle(), which picks the auth, REST or
 * storage handler. REST and storage first turn the bearer token into a Caller, so that their SQL
 * runs under that caller's role and claims. The finished Reply goes to answer() at once, or waits
 * in a hold until release(). Sessions, login codes and refresh tokens live in memory, while users,
 * table rows and object records live in the database. listen() must succeed before url() is of
 * use.
 */
#include "support/backend/backendgateway.h"

#include "support/backend/jsonwebtoken.h"
#include "support/backend/restquery.h"
#include "support/backend/testpostgres.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>

namespace tomekeeper {

namespace {

// A client that puts this type in its Accept header wants one bare object instead of an array.
// handleTable() and handleProcedure() search the header for it, so it may stand among other types.
constexpr auto singleObject = "application/vnd.pgrst.object+json";

QByteArray reason(int status)
{
    // Only the wording of the status line depends on this. Codes without a case still get a
    // phrase: 503 becomes "Server Error", while 422 and 431 become "Status".
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    default:
        return status >= 500 ? "Server Error" : "Status";
    }
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A missing text is sent as an explicit null, so a REST error has its details and hint keys
// whether or not there is something to say.
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QByteArray jsonType()
{
    return QByteArrayLiteral("application/json; charset=utf-8");
}

// A REST error in the hosted layer's shape.
BackendGateway::Reply restError(int status, const QString &code, const QString &message,
                                const std::optional<QString> &details = std::nullopt,
                                const std::optional<QString> &hint = std::nullopt)
{
    return {status,
            compact({{"code", code}, {"message", message}, {"details", orNull(details)}, {"hint", orNull(hint)}}),
            {{"Content-Type", jsonType()}}};
}

BackendGateway::Reply outsideSubset(const QString &why)
{
    // Requests the gateway doesn't implement end here with a 400 instead of being answered
    // approximately, and the details field says which rule was hit. A test that strays outside the
    // subset therefore fails visibly.
    return restError(400, QStringLiteral("PGRST100"), QStringLiteral("Request outside the served subset"), why);
}

BackendGateway::Reply storageError(int status, const QString &error, const QString &message)
{
    // Storage errors have their own shape: the status is repeated in the body as a string, so a
    // 404 carries "404" and not the number.
    return {status,
            compact({{"statusCode", QString::number(status)}, {"error", error}, {"message", message}}),
            {{"Content-Type", jsonType()}}};
}

// Searches to any depth, so {"a":[1,{"b":null}]} counts as containing a null. Strict mode uses it
// for REST and auth bodies alike.
bool containsNull(const QJsonValue &value)
{
    if (value.isNull())
        return true;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            if (containsNull(element))
                return true;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (containsNull(it.value()))
                return true;
    }
    return false;
}

QString normalisedEmail(const QString &email)
{
    // The normalised form is the key of m_codes and m_lastCodeSent and the value stored in
    // auth.users. Each lookup by email has to go through here first, or a different spelling of
    // the same address would miss.
    return email.trimmed().toLower();
}

bool looksLikeEmail(const QString &email)
{
    // A loose shape test: exactly one at sign, no white space, and a dot inside the domain with
    // something on both sides. It doesn't prove that the address could receive mail.
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return form.match(email).hasMatch();
}

QString randomToken(int bytes)
{
    // The buffer starts uninitialised and is filled in 32-bit words, so bytes must be a multiple
    // of 4 or the tail would keep whatever was in memory. The URL alphabet without padding lets
    // the token stand in headers and queries unescaped: 24 bytes give 32 characters, 32 bytes give
    // 43.
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Header names compare without regard to case, as HTTP requires. When a name was sent twice the
// first value is returned, and a missing header gives an empty array, which looks the same as a
// header sent empty.
QByteArray BackendGateway::RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The API key and the signing secret are drawn anew for each gateway, so a token signed by one
// instance doesn't pass in another. A database that can't be opened isn't reported here; listen()
// looks at that state and passes the message on.
BackendGateway::BackendGateway(const QString &connectionString, QObject *parent)
    : QObject(parent)
    , m_database(connectionString)
    , m_apiKey(QStringLiteral("sb_publishable_") + randomToken(24))
    , m_secret(randomToken(32).toLatin1())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            // The receiver is the socket itself, not the gateway. That keeps this connection alive
            // when read() cuts the socket's links to the gateway, so the socket is still deleted
            // once it closes.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

BackendGateway::~BackendGateway() = default;

// Checks the database, then the file directory, then the port, and stores the first failure in
// m_error. Without this call no request is accepted, even though the object exists.
bool BackendGateway::listen()
{
    if (!m_database.isOpen()) {
        m_error = m_database.errorMessage();
        return false;
    }
    if (!m_files.isValid()) {
        m_error = m_files.errorString();
        return false;
    }
    // Port 0 lets the system choose a free one, so several gateways can run side by side. The
    // chosen port is known only after this call.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

// Valid only after listen() has succeeded, since the server reports port 0 until then.
QUrl BackendGateway::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

// Goes straight to the connection without a caller's role or claims, unlike run(). Tests can use
// it to prepare or inspect data outside the view of a signed-in user.
PgResult BackendGateway::sql(const QString &text, const QList<std::optional<QByteArray>> &parameters)
{
    return m_database.exec(text, parameters);
}

// Signs with this gateway's own secret, so the signature passes in caller() and in the auth
// endpoints. The claims are taken as given, which allows an expired or incomplete token to be made
// on purpose.
QByteArray BackendGateway::signToken(const QJsonObject &claims) const
{
    return JsonWebToken::sign(claims, m_secret);
}

// Takes the secret from the argument instead of the gateway. A token signed with a different
// secret is how the bad signature path in caller() can be reached.
QByteArray BackendGateway::signToken(const QJsonObject &claims, const QByteArray &secret)
{
    return JsonWebToken::sign(claims, secret);
}

// Faults and holds ---------------------------------------------------------------------------------

void BackendGateway::failNext(const QByteArray &method, const QString &pathPrefix, int status, const QByteArray &body)
{
    failNth(1, method, pathPrefix, status, body);
}

// Counts only requests whose method equals the given one and whose target starts with the prefix.
// n starts at 1 and is stored as the number of matches to let through: failNth(3, ...) stores 2,
// so two requests are served normally and the third gets this reply. The prefix is compared with
// the path and query string together.
void BackendGateway::failNth(int n, const QByteArray &method, const QString &pathPrefix, int status,
                             const QByteArray &body)
{
    m_faults.append({method, pathPrefix, n - 1, Reply{status, body, {{"Content-Type", jsonType()}}, false}, {}});
}

// The drop flag makes answer() cut the connection without sending a byte. The log shows status 0
// for such a request, as no answer went out.
void BackendGateway::dropNext(const QByteArray &method, const QString &pathPrefix)
{
    m_faults.append({method, pathPrefix, 0, Reply{0, {}, {}, true}, {}});
}

// Registers a hold that catches the next request whose target starts with the prefix. The handle
// is needed for isHolding() and release(). Numbers aren't reused, so an old handle can't reach a
// newer hold.
int BackendGateway::hold(const QString &pathPrefix)
{
    m_holds.append({++m_nextHold, pathPrefix, false, nullptr, {}});
    return m_nextHold;
}

// True from the moment a request has been caught until release(). A hold that still waits, an
// unknown handle and a released one all give false, so a test can poll this to learn that the
// request has arrived.
bool BackendGateway::isHolding(int handle) const
{
    for (const Hold &held : m_holds)
        if (held.handle == handle)
            return held.caught;
    return false;
}

void BackendGateway::release(int handle)
{
    for (qsizetype i = 0; i < m_holds.size(); ++i) {
        if (m_holds[i].handle != handle)
            continue;
        // The hold leaves the list before the answer is sent, so a second release() of the same
        // handle finds nothing. Releasing a hold that has caught no request simply cancels it.
        const Hold held = m_holds.takeAt(i);
        if (held.caught && held.socket)
            answer(held.socket, held.reply);
        return;
    }
}

// HTTP -----------------------------------------------------------------------------------------------

void BackendGateway::read(QTcpSocket *socket)
{
    // A request may arrive in several pieces. What has come so far is kept in the socket's
    // "request" property and joined with the new bytes, and parsing then starts again from the
    // beginning each time.
    QByteArray data = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        // Applies only while the blank line that ends the headers is missing. It stops the buffer
        // from growing without end when a client never finishes its headers.
        if (data.size() > 64 * 1024) {
            // After this, readyRead no longer reaches read(), so bytes that arrive later can't
            // cause a second answer on the same socket. Each path that settles a request does this
            // before it answers.
            socket->disconnect(this);
            answer(socket, Reply{431, {}, {}, false});
            return;
        }
        socket->setProperty("request", data);
        return;
    }
    Request request;
    // Splitting at the newline leaves a carriage return on each line, which trimmed() then
    // removes.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QList<QPair<QByteArray, QByteArray>> headerList;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with nothing before it, are skipped and don't cause a refusal.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Headers are kept twice. The list keeps order, spelling and repeats for the request log;
        // the map has lower-case names for lookups in the handlers, and there the last of several
        // equal names wins.
        headerList.append({name, value});
        request.headers.insert(name.toLower(), value);
    }
    // Refusals made before the body is complete are logged too, with an empty body and their final
    // status. They return before the fault and hold logic, so they neither use up a fault nor get
    // caught by a hold.
    const auto refuse = [&](int status, const QByteArray &body) {
        socket->disconnect(this);
        m_requests.append({requestLine.value(0), QString::fromUtf8(requestLine.value(1)), headerList, {}, status});
        answer(socket, Reply{status, body, {{"Content-Type", jsonType()}}, false});
    };
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        refuse(400, compact({{"message", "Malformed request"}}));
        return;
    }
    // Body length is taken from Content-Length alone, so a chunked body couldn't be delimited and
    // is turned away.
    if (request.headers.contains("transfer-encoding")) {
        refuse(411, compact({{"message", "A Content-Length is required"}}));
        return;
    }
    bool lengthOk = true;
    // A missing header counts as "0", which suits GET requests. Text that isn't a number, or is
    // too large for 64 bits, clears lengthOk.
    const qint64 length = request.headers.value("content-length", "0").toLongLong(&lengthOk);
    if (!lengthOk || length < 0) {
        refuse(400, compact({{"message", "Malformed Content-Length"}}));
        return;
    }
    // Checked against the announced length before the body has arrived, so an oversized upload is
    // refused without being buffered in full.
    if (length > maxBodyBytes) {
        refuse(413, compact({{"code", "PGRST413"}, {"message", "Payload Too Large"}}));
        return;
    }
    // The 4 is the blank line between headers and body. With headerEnd at 100 and a length of 20,
    // the request is complete at 124 bytes; until then the data is stored and the next readyRead
    // tries again.
    if (data.size() - headerEnd - 4 < length) {
        socket->setProperty("request", data);
        return;
    }
    socket->disconnect(this);
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    // Takes exactly the announced length. Bytes after it are ignored, since the connection is
    // closed after one answer.
    request.body = data.mid(headerEnd + 4, length);

    const QString targetText = QString::fromUtf8(target);
    // The request is logged before it is served, with status and answer size 0 until the reply is
    // known. The body's size is recorded even when m_keepsRequestBodies is off and the body itself
    // is left out.
    m_requests.append({request.method, targetText, headerList, m_keepsRequestBodies ? request.body : QByteArray(), 0, 0,
                       request.body.size()});
    const qsizetype logIndex = m_requests.size() - 1;

    Reply reply;
    bool faulted = false;
    for (qsizetype i = 0; i < m_faults.size(); ++i) {
        Fault &fault = m_faults[i];
        // The method must match exactly, and the first entry that matches with its skip count used
        // up supplies the reply. An entry that is still counting doesn't stop the search, so one
        // request can count towards several entries.
        if (fault.method != request.method || !targetText.startsWith(fault.prefix))
            continue;
        // With skip at 2, the first match lowers it to 1, the second to 0, and the third falls
        // through and takes the fault.
        if (fault.skip-- > 0)
            continue;
        reply = fault.reply;
        faulted = true;
        // The network stack sends a request again by itself when its connection closes without an answer,
        // so a drop also takes the resends that follow at once.
        if (reply.drop && !fault.droppedAt.isValid())
            fault.droppedAt.start();
        // An ordinary fault is used up by one request. A drop stays in the list after its first
        // use, so that the resends are caught too.
        if (!reply.drop || fault.droppedAt.elapsed() > 2000)
            m_faults.removeAt(i);
        break;
    }
    // Runs on each complete request, matching or not, so a drop that has had its two seconds
    // doesn't linger. Going backwards keeps the indexes still to be visited correct after
    // removeAt().
    for (qsizetype i = m_faults.size() - 1; i >= 0; --i)
        if (m_faults[i].droppedAt.isValid() && m_faults[i].droppedAt.elapsed() > 2000)
            m_faults.removeAt(i);
    // A faulted request is not handled at all, so it changes nothing in the database or in the
    // sessions.
    if (!faulted)
        reply = handle(request);
    m_requests[logIndex].status = reply.drop ? 0 : reply.status;
    m_requests[logIndex].answerBytes = reply.drop ? 0 : reply.body.size();
    // Holds are looked at after the request has been served. A held write has therefore already
    // taken effect, and only its answer is late. Each hold catches one request, and a fault's
    // reply can be held as well.
    for (Hold &held : m_holds) {
        if (!held.caught && targetText.startsWith(held.prefix)) {
            held.caught = true;
            held.socket = socket;
            held.reply = reply;
            return;
        }
    }
    answer(socket, reply);
}

// Ends the exchange in one of two ways: a drop aborts the connection, and anything else writes the
// complete answer and closes. The Connection header tells the client not to reuse the socket,
// which read() no longer listens to.
void BackendGateway::answer(QTcpSocket *socket, const Reply &reply)
{
    if (reply.drop) {
        socket->abort();
        return;
    }
    // These answers carry no body, by the protocol's rules.
    const bool bodyless = reply.status == 204 || reply.status == 304;
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    text += "Connection: close\r\n";
    if (!bodyless)
        text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        text += name + ": " + value + "\r\n";
    text += "\r\n";
    if (!bodyless)
        text += reply.body;
    socket->write(text);
    // Qt sends the bytes still waiting to be written before it closes, which abort() would throw
    // away.
    socket->disconnectFromHost();
}

BackendGateway::Reply BackendGateway::handle(const Request &request)
{
    // Auth paths branch off before the key check because handleAuth() makes its own. For the other
    // paths the key comes before the routing, so an unknown path with a wrong key gives 401, not
    // 404.
    if (request.path.startsWith("/auth/v1/"))
        return handleAuth(request);
    if (request.headers.value("apikey") != m_apiKey.toUtf8())
        return Reply{401, compact({{"message", "Invalid API key"}}), {{"Content-Type", jsonType()}}, false};
    if (request.path.startsWith("/rest/v1/"))
        return handleRest(request);
    if (request.path.startsWith("/storage/v1/"))
        return handleStorage(request);
    return Reply{
        404, compact({{"message", "no Route matched with those values"}}), {{"Content-Type", jsonType()}}, false};
}

// Callers and transactions -----------------------------------------------------------------------------

BackendGateway::Caller BackendGateway::callerFor(const QString &sessionID, const QJsonObject &claims) const
{
    // The whole claims object goes along as compact JSON for the database. User ID and email are
    // copied out beside it, and an empty user ID is how sqlError() recognises a caller who isn't
    // signed in.
    return {PgConnection::Role::authenticated, compact(claims), claims.value("sub").toString(),
            claims.value("email").toString(), sessionID};
}

// Gives either the identity to run SQL under or a finished 401. The storage flag changes only the
// shape of that error, so both services share the same token rules.
std::variant<BackendGateway::Caller, BackendGateway::Reply> BackendGateway::caller(const Request &request, bool storage)
{
    const auto refuse = [storage](const QString &message) -> Reply {
        if (storage)
            return storageError(401, QStringLiteral("Unauthorized"), message);
        return restError(401, QStringLiteral("PGRST301"), message);
    };
    const QByteArray authorization = request.headers.value("authorization");
    // Another scheme leaves the token empty. Such a request goes on to verification and isn't
    // counted as anonymous, because only a missing header or the API key itself leads to the anon
    // role.
    const QByteArray token = authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
    // The hosted client sends its key as the bearer when nobody is signed in.
    if (authorization.isEmpty() || token == m_apiKey.toUtf8())
        return Caller{PgConnection::Role::anon, QByteArrayLiteral("{\"role\":\"anon\"}"), {}, {}, {}};
    JsonWebToken::Failure failure;
    const auto claims = JsonWebToken::verify(token, m_secret, &failure);
    if (!claims)
        return refuse(failure == JsonWebToken::Failure::badSignature
                          ? QStringLiteral("JWSError JWSInvalidSignature")
                          : QStringLiteral("JWSError (CompactDecodeError Invalid number of parts)"));
    // A missing exp reads as 0 and so counts as expired. The comparison includes equality: a token
    // is already refused in the second that exp names.
    if (claims->value("exp").toInteger() <= now().toSecsSinceEpoch())
        return refuse(QStringLiteral("JWT expired"));
    // A correct signature isn't enough. Role and audience must both be "authenticated", and sub
    // must be a UUID that isn't null. accessToken() writes claims that fit these tests, so the two
    // must be changed together.
    if (claims->value("role").toString() != QLatin1String("authenticated") ||
        claims->value("aud").toString() != QLatin1String("authenticated") ||
        QUuid::fromString(claims->value("sub").toString()).isNull())
        return refuse(QStringLiteral("JWT claims are not an authenticated user"));
    // As on the hosted service, REST and Storage check the token alone: it stays good until it expires, even
    // after its session has ended.
    return callerFor(claims->value("session_id").toString(), *claims);
}

// Runs SQL under the caller's role and claims, which row-level security policies depend on.
// Statements made for a client go through here, while catalogue and account lookups use
// m_database.exec() directly. The keep callback gets to judge the result.
PgResult BackendGateway::run(const Caller &caller, const QString &sql,
                             const QList<std::optional<QByteArray>> &parameters,
                             const std::function<bool(const PgResult &)> &keep)
{
    return m_database.execAs(caller.role, caller.claims, sql, parameters, keep);
}

BackendGateway::Reply BackendGateway::sqlError(const PgResult &result, const Caller &caller) const
{
    // Maps PostgreSQL error codes to HTTP statuses, with 400 for whatever isn't listed. Missing
    // privilege (42501) is 401 for an anonymous caller, who could still sign in, and 403 for a
    // signed-in one. Unique and foreign key violations are conflicts, connection, resource and
    // internal errors give 503, and an undefined function or table gives 404. The original code
    // and message stay in the body.
    const QString state = result.sqlState();
    int status = 400;
    if (state == QLatin1String("42501"))
        status = caller.userID.isEmpty() ? 401 : 403;
    else if (state == QLatin1String("23505") || state == QLatin1String("23503"))
        status = 409;
    else if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("53")) ||
             state.startsWith(QLatin1String("57")) || state.startsWith(QLatin1String("XX")))
        status = 503;
    else if (state == QLatin1String("42883") || state == QLatin1String("42P01"))
        status = 404;
    return restError(status, state, result.message(), result.detail(), result.hint());
}

const QList<BackendGateway::Column> *BackendGateway::columns(const QString &table)
{
    // The catalogue is read on first use and kept, so a table created afterwards isn't picked up
    // here. An empty map is read again at the next call. Only ordinary tables in the public schema
    // are included, which makes a view look like a missing table. The returned pointer leads into
    // m_tables and is null for an unknown name.
    if (m_tables.isEmpty()) {
        const PgResult result = m_database.exec(
            QStringLiteral("select c.relname, a.attname, format_type(a.atttypid, a.atttypmod), "
                           "coalesce(pg_get_expr(d.adbin, d.adrelid), '') from pg_class c "
                           "join pg_namespace n on n.oid = c.relnamespace and n.nspname = 'public' "
                           "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
                           "left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum "
                           "where c.relkind = 'r' order by c.relname, a.attnum"));
        for (int row = 0; row < result.rows(); ++row)
            m_tables[result.text(row, 0)].append({result.text(row, 1), result.text(row, 2), result.text(row, 3)});
    }
    const auto found = m_tables.constFind(table);
    return found == m_tables.constEnd() ? nullptr : &found.value();
}

// Parses a REST body into document and returns an error reply, or nothing when all is well. An
// empty body counts as an empty object, so a procedure without arguments can be called with no
// body.
std::optional<BackendGateway::Reply> BackendGateway::checkBody(const QByteArray &body, QJsonDocument *document) const
{
    QJsonParseError error;
    *document = QJsonDocument::fromJson(body.isEmpty() ? QByteArrayLiteral("{}") : body, &error);
    if (error.error != QJsonParseError::NoError)
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"), error.errorString());
    // Strict mode refuses a null at any depth and quotes the first 200 bytes of the body in the
    // details, so that the request responsible can be recognised.
    if (m_strictBodies &&
        containsNull(document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object())))
        return restError(400, QStringLiteral("PGRST102"), QStringLiteral("The body carries a null"),
                         QString::fromUtf8(body.left(200)));
    return std::nullopt;
}

// REST -----------------------------------------------------------------------------------------------

BackendGateway::Reply BackendGateway::handleRest(const Request &request)
{
    const auto who = caller(request, false);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const Caller &current = std::get<Caller>(who);
    // Either header may be absent, but when present it must name the public schema, the only one
    // whose tables and functions are looked up.
    for (const QByteArray &profile : {QByteArrayLiteral("accept-profile"), QByteArrayLiteral("content-profile")}) {
        if (request.headers.contains(profile) && request.headers.value(profile) != "public")
            return restError(406, QStringLiteral("PGRST106"),
                             QStringLiteral("The schema must be one of the following: public"));
    }
    const QString rest = QString::fromUtf8(request.path.mid(int(strlen("/rest/v1/"))));
    if (rest.startsWith(QLatin1String("rpc/"))) {
        if (request.method != "POST")
            return outsideSubset(QStringLiteral("procedures are called with POST"));
        const QString name = rest.mid(4);
        // The name ends up in SQL text, so it must pass isPlainName() before anything is built
        // from it. The table path below has the same rule but answers with a different error.
        if (!isPlainName(name))
            return restError(404, QStringLiteral("PGRST202"), QStringLiteral("Could not find the function"));
        return handleProcedure(request, current, name);
    }
    if (!isPlainName(rest))
        return outsideSubset(QStringLiteral("unexpected path"));
    return handleTable(request, current, rest);
}

namespace {

struct Preferences {
    // Without a return preference a write answers with no body. An empty resolution means that the
    // client didn't ask for an upsert.
    QString returned = QStringLiteral("minimal");
    QString resolution;
    bool missingDefault = false;
};

std::optional<Preferences> preferences(const QByteArray &header, QString *error)
{
    Preferences result;
    // Reads the comma-separated Prefer header. Empty parts are skipped, a repeated preference
    // takes the last value, and one unknown part fails the whole header with its text in error.
    // The offsets 7 and 11 are the lengths of "return=" and "resolution=".
    for (const QByteArray &raw : header.split(',')) {
        const QByteArray token = raw.trimmed();
        if (token.isEmpty())
            continue;
        if (token == "return=minimal" || token == "return=representation")
            result.returned = QString::fromLatin1(token.mid(7));
        else if (token == "resolution=merge-duplicates" || token == "resolution=ignore-duplicates")
            result.resolution = QString::fromLatin1(token.mid(11));
        else if (token == "missing=default")
            result.missingDefault = true;
        else {
            *error = QStringLiteral("unsupported Prefer \"%1\"").arg(QString::fromLatin1(token));
            return std::nullopt;
        }
    }
    return result;
}

// Reads the rows of `inner` as one JSON array, their count and the first row.
QString aggregated(const QString &inner)
{
    // The aggregates make the outer query give exactly one row, even when inner finds nothing: the
    // result is then an empty array, the count 0 and a null first row. rowsAnswer() reads these
    // three columns by position, so their order matters.
    return QStringLiteral("select coalesce(json_agg(x), '[]'::json)::text, count(*), (json_agg(x) -> 0)::text "
                          "from (%1) x")
        .arg(inner);
}

} // namespace

// Turns one table request into a single SQL statement. Names are checked against the table's real
// columns before any text is built, the values travel as parameters, and rowsAnswer() runs the
// result. The status is adjusted at the end, according to the method and the return preference.
BackendGateway::Reply BackendGateway::handleTable(const Request &request, const Caller &current, const QString &table)
{
    const QList<Column> *tableColumns = columns(table);
    if (!tableColumns)
        return restError(404, QStringLiteral("PGRST205"),
                         QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
    QStringList known;
    for (const Column &column : *tableColumns)
        known.append(column.name);

    QString why;
    const auto query = RestQuery::parse(request.query, &why);
    if (!query)
        return outsideSubset(why);
    // Checking here gives the client the undefined-column code with table and column named, before
    // the database sees the statement.
    for (const QString &name : query->namedColumns())
        if (!known.contains(name))
            return restError(400, QStringLiteral("42703"),
                             QStringLiteral("column %1.%2 does not exist").arg(table, name));
    const auto preferred = preferences(request.headers.value("prefer"), &why);
    if (!preferred)
        return outsideSubset(why);
    const bool single = request.headers.value("accept").contains(singleObject);
    const bool writes = request.method != "GET";
    if (!writes && (!query->onConflict.isEmpty() || query->columns))
        return outsideSubset(QStringLiteral("on_conflict and columns belong to POST"));
    if (request.method != "POST" &&
        (!query->onConflict.isEmpty() || query->columns || !preferred->resolution.isEmpty()))
        return outsideSubset(QStringLiteral("on_conflict, columns and resolution belong to POST"));
    if (writes && (query->limit || query->offset || !query->order.isEmpty()))
        return outsideSubset(QStringLiteral("limit, offset and order belong to reads"));

    // Parameter order is part of the statement. For POST and PATCH the body must be added first,
    // because the SQL refers to it as $1; filter values come after it. GET and DELETE have no body
    // parameter, so their filters start the list.
    QList<std::optional<QByteArray>> parameters;
    const QString target = QStringLiteral("public.") + quotedName(table);
    QString statement;
    // Writes run as a data-modifying CTE, which must stand at the top of the statement.
    QString cte;
    if (request.method == "GET") {
        // m_maxRows is both the default and the ceiling. With it at 1000, a request for 5000 rows
        // gets 1000, and so does a request without a limit.
        const qint64 limit = std::min<qint64>(query->limit.value_or(m_maxRows), m_maxRows);
        statement =
            QStringLiteral("select %1 from %2 as t%3%4 limit %5 offset %6")
                .arg(query->selectList(QStringLiteral("t")), target,
                     query->whereClause(QStringLiteral("t"), parameters), query->orderClause(QStringLiteral("t")))
                .arg(limit)
                .arg(query->offset.value_or(0));
    } else if (request.method == "POST" || request.method == "PATCH") {
        QJsonDocument document;
        if (const auto refused = checkBody(request.body, &document))
            return *refused;
        // One object is treated as a list of one, so the checks and the SQL below deal with a
        // single form.
        QJsonArray rows;
        if (document.isArray())
            rows = document.array();
        else
            rows.append(document.object());
        if (request.method == "PATCH" && document.isArray())
            return outsideSubset(QStringLiteral("PATCH takes one object"));
        QStringList keys;
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const QJsonValue row = rows[index];
            if (!row.isObject())
                return restError(400, QStringLiteral("PGRST102"), QStringLiteral("All elements must be objects"));
            const QStringList rowKeys = row.toObject().keys();
            for (const QString &key : rowKeys)
                if (!known.contains(key))
                    return restError(
                        400, QStringLiteral("PGRST204"),
                        QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(key, table));
            // Qt returns object keys sorted, so the order in which a client wrote them doesn't
            // matter. Without a columns parameter the first row decides what is inserted, and a
            // row with other keys would lose data or be padded with nulls. With columns given,
            // that list decides and the rows may differ.
            if (!query->columns && index > 0 && rowKeys != keys)
                return restError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
            if (index == 0)
                keys = rowKeys;
        }
        const QStringList written = query->columns.value_or(keys);
        // With no column to write there is no statement to run. An insert of an empty array
        // answers 201 and an empty patch 204, without reaching the database.
        if (written.isEmpty())
            return Reply{request.method == "POST" ? 201 : 204, {}, {}, false};
        // Sends the rebuilt array, not the raw body. A single object has become a one-element
        // array by now, which both jsonb_array_elements and the "-> 0" in the update expect.
        parameters.append(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        QStringList names, values, assignments;
        for (const QString &name : written) {
            names.append(quotedName(name));
            // The name must belong to the table at this point, since the iterator is dereferenced
            // directly. Keys taken from the rows were checked against known above.
            const auto column = std::find_if(tableColumns->begin(), tableColumns->end(),
                                             [&](const Column &c) { return c.name == name; });
            // A column without a default expression falls back to null, so the case expression
            // below has an else branch in either case. A key that is present with a null value
            // stays null, as only a missing key takes the default.
            const QString fallback =
                column->defaultExpression.isEmpty() ? QStringLiteral("null") : column->defaultExpression;
            // A key a row leaves out is null, or the column's default when the client asks for that.
            values.append(
                preferred->missingDefault
                    ? QStringLiteral("case when e.j ? '%1' then r.%2 else %3 end").arg(name, quotedName(name), fallback)
                    : QStringLiteral("r.") + quotedName(name));
            // In the update half of an upsert, "excluded" is PostgreSQL's name for the row that
            // failed to go in, so an existing row takes the new values.
            assignments.append(QStringLiteral("%1 = %2").arg(
                quotedName(name), request.method == "POST" ? QStringLiteral("excluded.") + quotedName(name)
                                                           : QStringLiteral("r.") + quotedName(name)));
        }
        if (request.method == "POST") {
            QString conflict;
            // The conflict target isn't guessed from the primary key; the client has to name it.
            if (!preferred->resolution.isEmpty() && query->onConflict.isEmpty())
                return outsideSubset(QStringLiteral("an upsert names its on_conflict columns"));
            if (!query->onConflict.isEmpty()) {
                QStringList targets;
                for (const QString &name : query->onConflict)
                    targets.append(quotedName(name));
                conflict = QStringLiteral(" on conflict (%1) ").arg(targets.join(QStringLiteral(", ")));
                conflict += preferred->resolution == QLatin1String("ignore-duplicates")
                                ? QStringLiteral("do nothing")
                                : QStringLiteral("do update set ") + assignments.join(QStringLiteral(", "));
                // on_conflict without a resolution has no effect: the insert stays a plain one,
                // and a duplicate comes back as a 409 from sqlError().
                if (preferred->resolution.isEmpty())
                    conflict.clear();
            }
            // Each array element becomes one typed row through jsonb_populate_record, which
            // converts the JSON values to the column types and leaves missing keys null. Rows
            // skipped by "do nothing" aren't in the returning list, so they count neither in the
            // answer nor in its range.
            cte = QStringLiteral("insert into %1 as t (%2) select %3 from jsonb_array_elements($1::jsonb) as e(j), "
                                 "jsonb_populate_record(null::%1, e.j) as r%4 returning t.*")
                      .arg(target, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), conflict);
        } else {
            QStringList patch;
            for (const QString &name : written)
                patch.append(QStringLiteral("%1 = r.%1").arg(quotedName(name)));
            // The patch object is turned into a typed record r in the same way, and its written
            // columns are copied to the rows the filters select. Columns outside the written list
            // keep their values.
            cte =
                QStringLiteral("update %1 as t set %2 from jsonb_populate_record(null::%1, ($1::jsonb) -> 0) as r%3 "
                               "returning t.*")
                    .arg(target, patch.join(QStringLiteral(", ")), query->whereClause(QStringLiteral("t"), parameters));
        }
    } else if (request.method == "DELETE") {
        cte = QStringLiteral("delete from %1 as t%2 returning t.*")
                  .arg(target, query->whereClause(QStringLiteral("t"), parameters));
    } else {
        return outsideSubset(QStringLiteral("unsupported method"));
    }

    // Reads and writes end in the same three-column form, so rowsAnswer() needs no case for
    // either. For a write the select list applies to the returned rows.
    const QString text = cte.isEmpty() ? aggregated(statement)
                                       : QStringLiteral("with w as (%1) ").arg(cte) +
                                             aggregated(QStringLiteral("select %1 from w").arg(query->selectList()));
    Reply reply = rowsAnswer(current, text, parameters, single, query->offset.value_or(0));
    // Only success is adjusted below; an error keeps its own status and body.
    if (reply.status != 200)
        return reply;
    if (writes && preferred->returned != QLatin1String("representation")) {
        // The rows were still fetched, because their count is needed for the range header and the
        // single-object test. Only the body is dropped. With minimal return PATCH and DELETE
        // become 204; with representation they stay 200, and POST is 201 in both cases.
        reply.body.clear();
        if (request.method != "POST")
            reply.status = 204;
    }
    if (request.method == "POST")
        reply.status = 201;
    return reply;
}

// Expects SQL built by aggregated(): column 0 is the array, 1 the count and 2 the first row.
BackendGateway::Reply BackendGateway::rowsAnswer(const Caller &current, const QString &sql,
                                                 const QList<std::optional<QByteArray>> &parameters, bool single,
                                                 qint64 offset)
{
    // When a single object was asked for, the callback accepts the result only if exactly one row
    // came out. A refused result can still be ok(), so the count is tested again below to produce
    // the 406.
    const PgResult result = run(current, sql, parameters, [single](const PgResult &rows) {
        return !single || rows.text(0, 1) == QLatin1String("1");
    });
    if (!result.ok())
        return sqlError(result, current);
    const int count = result.text(0, 1).toInt();
    if (single && count != 1)
        return restError(406, QStringLiteral("PGRST116"),
                         QStringLiteral("Cannot coerce the result to a single JSON object"),
                         QStringLiteral("The result contains %1 rows").arg(count));
    // The range counts from the offset and includes both ends: offset 20 with 10 rows gives 20-29.
    // With no rows there is no first or last index, so an asterisk stands in its place. The total
    // is left unknown, as counting it would need another query.
    const QByteArray range = count ? QByteArray::number(offset) + '-' + QByteArray::number(offset + count - 1) + "/*"
                                   : QByteArrayLiteral("*/*");
    return Reply{200,
                 single ? result.value(0, 2) : result.value(0, 0),
                 {{"Content-Type", jsonType()}, {"Content-Range", range}},
                 false};
}

// Calls a database function by name. It reads the overloads from the catalogue, picks one by
// argument names, writes a call with named parameters, and then answers in one of three ways:
// nothing for void, a plain JSON value for a scalar, or rows that can be filtered like a table's.
BackendGateway::Reply BackendGateway::handleProcedure(const Request &request, const Caller &current,
                                                      const QString &name)
{
    QJsonDocument document;
    if (const auto refused = checkBody(request.body, &document))
        return *refused;
    if (!document.isObject())
        return outsideSubset(QStringLiteral("a procedure takes one object of named parameters"));
    const QJsonObject arguments = document.object();
    QString why;
    const auto query = RestQuery::parse(request.query, &why);
    if (!query)
        return outsideSubset(why);
    if (!query->onConflict.isEmpty() || query->columns)
        return outsideSubset(QStringLiteral("on_conflict and columns belong to table writes"));
    const auto preferred = preferences(request.headers.value("prefer"), &why);
    if (!preferred || !preferred->resolution.isEmpty() || preferred->missingDefault)
        return outsideSubset(why.isEmpty() ? QStringLiteral("unsupported Prefer for a procedure") : why);
    const bool single = request.headers.value("accept").contains(singleObject);

    // Gives one JSON description per overload. Inputs are the in and inout parameters; PostgreSQL
    // leaves the mode array null when all are plain inputs, so it is filled with 'i' here. Outputs
    // are the out, table and inout names, or else the columns of the returned composite type. The
    // flags say how many defaults there are and whether the result is a set, void or row-like.
    // Only plain functions are considered, not aggregates or procedures.
    const PgResult overloads = m_database.exec(
        QStringLiteral(
            "select json_build_object("
            " 'inputs', coalesce((select json_agg(json_build_object('name', a.name, 'type', format_type(a.type, null)) "
            "   order by a.n) from unnest(coalesce(p.proargnames, array[]::text[]), "
            "   coalesce(p.proallargtypes, p.proargtypes::oid[]), "
            "   coalesce(p.proargmodes, array_fill('i'::\"char\", array[p.pronargs]))) with ordinality as a(name, "
            "type, mode, n) "
            "   where a.mode in ('i', 'b')), '[]'::json),"
            " 'outputs', coalesce((select json_agg(a.name order by a.n) from unnest(p.proargnames, p.proargmodes) "
            "   with ordinality as a(name, mode, n) where a.mode in ('o', 't', 'b')),"
            "   (select json_agg(at.attname order by at.attnum) from pg_type ty join pg_attribute at "
            "   on at.attrelid = ty.typrelid and at.attnum > 0 and not at.attisdropped where ty.oid = p.prorettype), "
            "'[]'::json),"
            " 'defaults', p.pronargdefaults, 'set', p.proretset, 'void', p.prorettype = 'void'::regtype,"
            " 'rows', p.proretset or exists (select 1 from pg_type ty where ty.oid = p.prorettype and ty.typtype = "
            "'c'))::text "
            "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
            "where n.nspname = 'public' and p.proname = $1 and p.prokind = 'f'"),
        {name.toUtf8()});
    QJsonObject function;
    for (int row = 0; row < overloads.rows(); ++row) {
        const QJsonObject candidate = QJsonDocument::fromJson(overloads.value(row)).object();
        const QJsonArray inputs = candidate.value("inputs").toArray();
        // PostgreSQL allows defaults only at the end of the input list, so a count is enough to
        // tell which are optional. With three inputs and one default, required is 2 and the inputs
        // at index 0 and 1 must be given.
        const int required = int(inputs.size()) - candidate.value("defaults").toInt();
        QStringList names;
        bool matches = true;
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            const QString input = inputs[i].toObject().value("name").toString();
            names.append(input);
            if (i < required && !arguments.contains(input))
                matches = false;
        }
        // An argument the overload doesn't know rules it out as well, so a misspelt optional
        // parameter leads to a 404 and isn't silently ignored.
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            if (!names.contains(it.key()))
                matches = false;
        // The first fit wins. Types aren't compared, so overloads that differ only in parameter
        // types can't be told apart here.
        if (matches) {
            function = candidate;
            break;
        }
    }
    if (function.isEmpty())
        return restError(404, QStringLiteral("PGRST202"),
                         QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                             .arg(name, QStringList(arguments.keys()).join(QStringLiteral(", "))),
                         QStringLiteral("Searched for the function public.%1 with the given parameter names, but no "
                                        "matches were found in the schema cache.")
                             .arg(name));
    // Filters, order and select may name only what the function returns. A function with a scalar
    // result has no outputs, so a column name is refused for it.
    QStringList outputs;
    for (const QJsonValue &output : function.value("outputs").toArray())
        outputs.append(output.toString());
    for (const QString &column : query->namedColumns())
        if (!outputs.contains(column))
            return restError(400, QStringLiteral("42703"),
                             QStringLiteral("column %1.%2 does not exist").arg(name, column));

    QList<std::optional<QByteArray>> parameters;
    QStringList call;
    for (const QJsonValue &input : function.value("inputs").toArray()) {
        const QString parameter = input.toObject().value("name").toString();
        const QString type = input.toObject().value("type").toString();
        // An argument left out isn't mentioned in the call, which lets PostgreSQL apply its
        // default. The name is also written between quotes as a JSON key, hence the test for a
        // plain name.
        if (!arguments.contains(parameter) || !isPlainName(parameter))
            continue;
        // JSON parameters are taken with "->", which keeps them as JSON. Others are taken as text
        // with "->>" and then cast: for an integer parameter n and the body {"n":5}, the text 5 is
        // cast to integer.
        const bool json = type == QLatin1String("json") || type == QLatin1String("jsonb");
        call.append(
            QStringLiteral("%1 => (($1::jsonb) %2 '%3')::%4")
                .arg(quotedName(parameter), json ? QStringLiteral("->") : QStringLiteral("->>"), parameter, type));
    }
    // The body is the first parameter when the call reads any of its keys.
    if (!call.isEmpty())
        parameters.append(request.body);
    const QString invocation = QStringLiteral("public.%1(%2)").arg(quotedName(name), call.join(QStringLiteral(", ")));

    // There is no value to send, so success is a bare 204. An error raised inside the function
    // still goes through sqlError().
    if (function.value("void").toBool()) {
        const PgResult result = run(current, QStringLiteral("select %1").arg(invocation), parameters);
        if (!result.ok())
            return sqlError(result, current);
        return Reply{204, {}, {}, false};
    }
    // A scalar isn't a table, so filters, order and paging have nothing to work on. The value is
    // sent as JSON by itself, not wrapped in an object or array.
    if (!function.value("rows").toBool()) {
        if (!query->filters.isEmpty() || !query->order.isEmpty() || query->limit || query->offset)
            return outsideSubset(QStringLiteral("a procedure returning a value takes no filters"));
        const PgResult result = run(current, QStringLiteral("select to_json(%1)::text").arg(invocation), parameters);
        if (!result.ok())
            return sqlError(result, current);
        return Reply{200, result.value(), {{"Content-Type", jsonType()}}, false};
    }
    const qint64 limit = std::min<qint64>(query->limit.value_or(m_maxRows), m_maxRows);
    const QString inner =
        QStringLiteral("select %1 from %2 as f%3%4 limit %5 offset %6")
            .arg(query->selectList(QStringLiteral("f")), invocation,
                 query->whereClause(QStringLiteral("f"), parameters), query->orderClause(QStringLiteral("f")))
            .arg(limit)
            .arg(query->offset.value_or(0));
    // A function that returns one composite value answers with a bare object even if the client
    // didn't ask for that. If a filter removes that one row, rowsAnswer() gives its 406.
    const bool one = single || !function.value("set").toBool();
    return rowsAnswer(current, aggregated(inner), parameters, one, query->offset.value_or(0));
}

// Auth -----------------------------------------------------------------------------------------------

std::optional<QString> BackendGateway::userByEmail(const QString &email)
{
    // The comparison is exact, so the caller must pass an email that is already normalised. A
    // failed query looks the same as an unknown user.
    const PgResult found =
        m_database.exec(QStringLiteral("select id from auth.users where email = $1"), {email.toUtf8()});
    if (found.rows() == 1)
        return found.text();
    return std::nullopt;
}

QString BackendGateway::newSession(const QString &userID, const QString &email)
{
    // Writes two maps that belong together: the session under its ID, and the refresh token
    // pointing to that ID. Tokens that are replaced later stay in the second map, which is how
    // /token can recognise an old one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString refresh = randomToken(24);
    m_sessions.insert(id, {userID, email, refresh, false, {}, {}});
    m_refreshTokens.insert(refresh, id);
    return id;
}

QByteArray BackendGateway::accessToken(const QString &sessionID) const
{
    // The ID must exist: value() would give a default session for an unknown one, and the token
    // would then carry no user. A new token is signed at each call, valid for m_tokenLifetime
    // seconds from the gateway's clock.
    const AuthSession session = m_sessions.value(sessionID);
    const qint64 issued = now().toSecsSinceEpoch();
    return signToken({{"aud", "authenticated"},
                      {"exp", issued + m_tokenLifetime},
                      {"iat", issued},
                      {"sub", session.userID},
                      {"email", session.email},
                      {"role", "authenticated"},
                      {"aal", "aal1"},
                      {"session_id", sessionID},
                      {"is_anonymous", false}});
}

QJsonObject BackendGateway::sessionJson(const QString &sessionID)
{
    // Builds the full answer of a sign-in or refresh and signs a new access token on the way. The
    // session itself isn't changed. The user's dates aren't stored anywhere; they are the current
    // time at each call.
    const AuthSession session = m_sessions.value(sessionID);
    const qint64 issued = now().toSecsSinceEpoch();
    const QString stamp = now().toString(Qt::ISODateWithMs);
    const QJsonObject user{{"id", session.userID},
                           {"aud", "authenticated"},
                           {"role", "authenticated"},
                           {"email", session.email},
                           {"email_confirmed_at", stamp},
                           {"phone", ""},
                           {"app_metadata", QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}}},
                           {"user_metadata", QJsonObject()},
                           {"identities", QJsonArray()},
                           {"created_at", stamp},
                           {"updated_at", stamp},
                           {"is_anonymous", false}};
    return {{"access_token", QString::fromLatin1(accessToken(sessionID))},
            {"token_type", "bearer"},
            {"expires_in", m_tokenLifetime},
            {"expires_at", issued + m_tokenLifetime},
            {"refresh_token", session.refreshToken},
            {"user", user}};
}

// Signs a user in directly, without a code, and creates the account if the email is new. The
// session is a regular one, so it can be refreshed or logged out over HTTP like one obtained
// through /verify.
BackendGateway::Session BackendGateway::issueSession(const QString &email)
{
    const QString key = normalisedEmail(email);
    std::optional<QString> user = userByEmail(key);
    if (!user)
        user =
            m_database.exec(QStringLiteral("insert into auth.users (email) values ($1) returning id"), {key.toUtf8()})
                .text();
    const QString id = newSession(*user, key);
    const QJsonObject json = sessionJson(id);
    return {json.value("access_token").toString(), json.value("refresh_token").toString(), *user, key,
            json.value("expires_at").toInteger()};
}

// The code stays available until /verify accepts it or a newer one replaces it. Expiry isn't
// looked at here, so a code that is returned may already be too old to use.
std::optional<QString> BackendGateway::lastCode(const QString &email) const
{
    const auto found = m_codes.constFind(normalisedEmail(email));
    if (found == m_codes.constEnd())
        return std::nullopt;
    return found->code;
}

BackendGateway::Reply BackendGateway::handleAuth(const Request &request)
{
    // The error shape follows the API version the client names.
    const bool versioned = request.headers.value("x-supabase-api-version") == "2024-01-01";
    // With the version header the code is the text identifier, and the version is echoed in a
    // header. Without it, "code" is the numeric status and the identifier moves to "error_code".
    const auto error = [versioned](int status, const QString &code, const QString &message) {
        Reply reply;
        reply.status = status;
        reply.headers.append({"Content-Type", jsonType()});
        if (versioned) {
            reply.headers.append({QByteArrayLiteral("X-Supabase-Api-Version"), QByteArrayLiteral("2024-01-01")});
            reply.body = compact({{"code", code}, {"message", message}});
        } else {
            reply.body = compact({{"code", status}, {"error_code", code}, {"msg", message}});
        }
        return reply;
    };
    const auto success = [versioned](int status, const QJsonObject &body) {
        Reply reply{status, status == 204 ? QByteArray() : compact(body), {{"Content-Type", jsonType()}}, false};
        if (versioned)
            reply.headers.append({QByteArrayLiteral("X-Supabase-Api-Version"), QByteArrayLiteral("2024-01-01")});
        return reply;
    };
    if (request.headers.value("apikey") != m_apiKey.toUtf8())
        return Reply{401, compact({{"message", "Invalid API key"}}), {{"Content-Type", jsonType()}}, false};

    // Leaves the slash in place, so "/auth/v1/otp" becomes "/otp".
    const QByteArray endpoint = request.path.mid(int(strlen("/auth/v1")));
    const QUrlQuery query(QString::fromUtf8(request.query));
    // Only POST bodies are parsed; for other methods the object stays empty and whatever was sent
    // is ignored.
    QJsonObject body;
    if (request.method == "POST") {
        QJsonParseError parse;
        const QJsonDocument document =
            QJsonDocument::fromJson(request.body.isEmpty() ? QByteArrayLiteral("{}") : request.body, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            return error(400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
        if (m_strictBodies && containsNull(document.object()))
            return error(400, QStringLiteral("bad_json"), QStringLiteral("The body carries a null"));
        body = document.object();
    }

    // The signed-in session of /logout and /user.
    const auto bearer = [&]() -> std::variant<QString, Reply> {
        // Unlike caller(), this doesn't accept the API key as a bearer: the endpoints that use it
        // need a real session. It returns the session ID or a finished error.
        const QByteArray authorization = request.headers.value("authorization");
        if (!authorization.startsWith("Bearer "))
            return error(401, QStringLiteral("no_authorization"),
                         QStringLiteral("This endpoint requires a valid Bearer token"));
        JsonWebToken::Failure failure;
        const auto claims = JsonWebToken::verify(authorization.mid(7).trimmed(), m_secret, &failure);
        if (!claims)
            return error(403, QStringLiteral("bad_jwt"),
                         QStringLiteral("invalid JWT: unable to parse or verify signature"));
        if (claims->value("exp").toInteger() <= now().toSecsSinceEpoch())
            return error(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: token is expired"));
        const QString sessionID = claims->value("session_id").toString();
        // The token alone isn't enough here; the session must still exist and not be revoked.
        // After a logout /user therefore refuses at once, while REST goes on accepting the same
        // token until it expires.
        if (!m_sessions.contains(sessionID) || m_sessions.value(sessionID).revoked)
            return error(403, QStringLiteral("session_not_found"),
                         QStringLiteral("Session from session_id claim in JWT does not exist"));
        return sessionID;
    };

    if (endpoint == "/otp" && request.method == "POST") {
        const QString email = normalisedEmail(body.value("email").toString());
        if (!body.value("email").isString() || !looksLikeEmail(email))
            return error(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Unable to validate email address: invalid format"));
        // An email that has had no code yet gives an invalid date, which skips the limit. With an
        // interval of 60 and a code sent 20 seconds ago, the message names 40 seconds. An interval
        // of 0 turns the limit off.
        const QDateTime sent = m_lastCodeSent.value(email);
        if (m_codeInterval > 0 && sent.isValid() && sent.secsTo(now()) < m_codeInterval)
            return error(429, QStringLiteral("over_email_send_rate_limit"),
                         QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                             .arg(m_codeInterval - sent.secsTo(now())));
        if (!userByEmail(email)) {
            // Signing up is the default: a request without create_user makes the account. Only an
            // explicit false refuses an unknown email.
            if (!body.value("create_user").toBool(true))
                return error(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
            m_database.exec(QStringLiteral("insert into auth.users (email) values ($1)"), {email.toUtf8()});
        }
        // A fixed code takes precedence when one is set. Otherwise the number lies between 0 and
        // 999999 and is padded to six digits, so 42 becomes 000042.
        const QString code = m_fixedCode.value_or(
            QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0')));
        // Insert replaces an earlier code for the same email, so only the latest one works, for an
        // hour by the gateway's clock. The code is stored before the observer is called, so an
        // observer can already verify with it.
        m_codes.insert(email, {code, now().addSecs(3600)});
        m_lastCodeSent.insert(email, now());
        if (m_codeObserver)
            m_codeObserver(email, code);
        return success(200, {});
    }
    if (endpoint == "/verify" && request.method == "POST") {
        const QString type = body.value("type").toString();
        if (type != QLatin1String("email") && type != QLatin1String("magiclink") && type != QLatin1String("signup"))
            return error(400, QStringLiteral("validation_failed"),
                         QStringLiteral("Verify requires a verification type"));
        const QString email = normalisedEmail(body.value("email").toString());
        const auto found = m_codes.constFind(email);
        // A missing, a wrong and an expired code give the same answer. A wrong attempt doesn't
        // remove the code, so the right one can still be entered afterwards.
        if (found == m_codes.constEnd() || found->code != body.value("token").toString() || found->expires <= now())
            return error(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
        // Removed as soon as it matches, so a code works once, even if the user turns out to be
        // gone from the database.
        m_codes.remove(email);
        const auto user = userByEmail(email);
        if (!user)
            return error(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
        return success(200, sessionJson(newSession(*user, email)));
    }
    if (endpoint == "/token" && request.method == "POST") {
        if (query.queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token"))
            return error(400, QStringLiteral("validation_failed"), QStringLiteral("unsupported grant_type"));
        const QString token = body.value("refresh_token").toString();
        const auto found = m_refreshTokens.constFind(token);
        // A revoked session is reported like an unknown token. All tokens a session ever had point
        // to the same ID, so revoking it ends them together.
        if (token.isEmpty() || found == m_refreshTokens.constEnd() || m_sessions.value(*found).revoked)
            return error(400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        // A reference, so that revoking and rotating change the stored session itself.
        AuthSession &session = m_sessions[*found];
        if (session.refreshToken != token) {
            // The token just replaced, used again within the reuse interval (two refreshes at once), gets the
            // current token; any other older token may have been stolen, so the session ends.
            if (token == session.parentToken &&
                session.rotatedAt.msecsTo(now()) < qint64(refreshReuseIntervalSeconds) * 1000)
                return success(200, sessionJson(*found));
            session.revoked = true;
            return error(400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        // Each refresh replaces the token and remembers its predecessor. If A is exchanged for B,
        // A still leads to B for a short while. Once B has been exchanged for C, only B has that
        // grace, and presenting A ends the session.
        session.parentToken = token;
        session.rotatedAt = now();
        session.refreshToken = randomToken(24);
        m_refreshTokens.insert(session.refreshToken, *found);
        return success(200, sessionJson(*found));
    }
    if (endpoint == "/logout" && request.method == "POST") {
        const auto current = bearer();
        if (const Reply *refused = std::get_if<Reply>(&current))
            return *refused;
        const QString sessionID = std::get<QString>(current);
        const QString scope = query.queryItemValue(QStringLiteral("scope"));
        const QString user = m_sessions.value(sessionID).userID;
        // An empty scope means global: each session of the user ends, this one included. "others"
        // spares the session that made the request, and "local" ends only that one. Users are told
        // apart by ID, so other accounts are untouched.
        if (scope.isEmpty() || scope == QLatin1String("global") || scope == QLatin1String("others")) {
            for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
                if (it->userID == user && (scope != QLatin1String("others") || it.key() != sessionID))
                    it->revoked = true;
        } else if (scope == QLatin1String("local")) {
            m_sessions[sessionID].revoked = true;
        } else {
            return error(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported logout scope"));
        }
        return success(204, {});
    }
    if (endpoint == "/user" && request.method == "GET") {
        const auto current = bearer();
        if (const Reply *refused = std::get_if<Reply>(&current))
            return *refused;
        // Takes the user part out of the full session answer, so both places describe a user in
        // the same way.
        return success(200, sessionJson(std::get<QString>(current)).value("user").toObject());
    }
    // A known endpoint called with another method also ends here, as the conditions above test
    // both together.
    return error(404, QStringLiteral("not_found"), QStringLiteral("Not served by the test gateway"));
}

// Storage --------------------------------------------------------------------------------------------

BackendGateway::Reply BackendGateway::handleStorage(const Request &request)
{
    const auto who = caller(request, true);
    if (const Reply *refused = std::get_if<Reply>(&who))
        return *refused;
    const Caller &current = std::get<Caller>(who);
    QByteArray rest = request.path.mid(int(strlen("/storage/v1/object/")));
    if (!request.path.startsWith("/storage/v1/object/"))
        return storageError(404, QStringLiteral("not_found"), QStringLiteral("Not served by the test gateway"));
    // Reads may carry an extra "authenticated/" in the path, which is removed so that both forms
    // reach the same object. For writes it isn't special.
    const bool reading = request.method == "GET";
    if (reading && rest.startsWith("authenticated/"))
        rest = rest.mid(int(strlen("authenticated/")));
    if (!reading && request.method != "POST" && request.method != "PUT")
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Unsupported method"));
    if (!request.query.isEmpty())
        return storageError(400, QStringLiteral("InvalidRequest"), QStringLiteral("Query parameters are not served"));
    // The path is split at the first slash before the percent codes are resolved, so an encoded
    // slash can't move the border between bucket and name. "photos/a/b.jpg" gives the bucket
    // photos and the name a/b.jpg.
    const qsizetype slash = rest.indexOf('/');
    const QString bucket = QString::fromUtf8(QByteArray::fromPercentEncoding(rest.left(slash)));
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(rest.mid(slash + 1)));
    // A path without a slash gives -1 and an empty bucket gives 0; both fail here. The name is
    // checked after decoding, so encoded dots are seen as dots. Doubled, leading and trailing
    // slashes make an empty segment and are refused.
    bool validName = slash > 0 && !name.isEmpty() && !name.contains(QLatin1Char('\\'));
    for (const QString &segment : name.split(QLatin1Char('/')))
        validName = validName && !segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String("..");
    for (const QChar character : name)
        validName = validName && character.unicode() >= 0x20;
    if (!validName)
        return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name));

    if (reading) {
        const PgResult found = run(current,
                                   QStringLiteral("select id, metadata ->> 'mimetype' from storage.objects "
                                                  "where bucket_id = $1 and name = $2"),
                                   {bucket.toUtf8(), name.toUtf8()});
        // An object that row-level security hides gives no row, so it can't be told from one that
        // doesn't exist. A failed query is answered in the same way.
        if (!found.ok() || found.rows() != 1)
            return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        QFile file(m_files.filePath(found.text()));
        if (!file.open(QIODevice::ReadOnly))
            return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        return Reply{200, file.readAll(), {{"Content-Type", found.value(0, 1)}}, false};
    }

    // Bucket rules are read without the caller's role, so they apply even when the caller may not
    // see the bucket's row.
    const PgResult limits = m_database.exec(
        QStringLiteral("select file_size_limit, coalesce(array_to_json(allowed_mime_types), 'null')::text "
                       "from storage.buckets where id = $1"),
        {bucket.toUtf8()});
    if (limits.rows() != 1)
        return storageError(404, QStringLiteral("Bucket not found"), QStringLiteral("Bucket not found"));
    // A null limit means no limit beyond the one in read(). A body of exactly the limit is
    // accepted.
    if (!limits.isNull(0, 0) && request.body.size() > limits.text(0, 0).toLongLong())
        return storageError(413, QStringLiteral("Payload too large"),
                            QStringLiteral("The object exceeded the maximum allowed size"));
    // Parameters after a semicolon are cut off and the rest is lowered: "Image/PNG; q=1" is
    // compared as image/png. A bucket without a list of types gives an empty array, which allows
    // each type.
    const QString type =
        QString::fromUtf8(request.headers.value("content-type").split(';').value(0).trimmed()).toLower();
    const QJsonArray allowed = QJsonDocument::fromJson(limits.value(0, 1)).array();
    if (!allowed.isEmpty() && !allowed.contains(type))
        return storageError(415, QStringLiteral("invalid_mime_type"),
                            QStringLiteral("mime type %1 is not supported").arg(type));
    // PUT replaces by its nature, while POST does so only when the header asks for it. Without
    // upsert an existing name leads to the 409 below.
    const bool upsert = request.method == "PUT" || request.headers.value("x-upsert") == "true";
    // The type stored here is what a later download sends as its Content-Type.
    const QByteArray metadata = compact({{"mimetype", type},
                                         {"size", request.body.size()},
                                         {"cacheControl", QString::fromUtf8(request.headers.value("cache-control"))}});
    bool written = false;
    // The row comes first, because its ID names the file and because the database decides whether
    // the caller may write. The bytes are written inside the callback, which returns false if they
    // can't be stored completely. On an upsert the existing row keeps its ID, so the new bytes
    // overwrite the old file.
    const PgResult stored = run(
        current,
        QStringLiteral("insert into storage.objects as o (bucket_id, name, owner, metadata) "
                       "values ($1, $2, auth.uid(), $3::jsonb) %1 returning o.id")
            .arg(upsert ? QStringLiteral("on conflict (bucket_id, name) do update set metadata = excluded.metadata, "
                                         "owner = excluded.owner, updated_at = now()")
                        : QString()),
        {bucket.toUtf8(), name.toUtf8(), metadata}, [&](const PgResult &row) {
            QFile file(m_files.filePath(row.text()));
            written = file.open(QIODevice::WriteOnly) && file.write(request.body) == request.body.size();
            return written;
        });
    if (!stored.ok()) {
        // The two expected failures get their own storage errors: a name already taken, and a row
        // that the policies don't allow. Other database errors pass through as 400 with their
        // code.
        if (stored.sqlState() == QLatin1String("23505"))
            return storageError(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
        if (stored.sqlState() == QLatin1String("42501"))
            return storageError(403, QStringLiteral("Unauthorized"),
                                QStringLiteral("new row violates row-level security policy"));
        return storageError(400, stored.sqlState(), stored.message());
    }
    // Reached when the statement itself succeeded but the file didn't, which stored.ok() alone
    // wouldn't show.
    if (!written)
        return storageError(500, QStringLiteral("InternalError"), QStringLiteral("The bytes could not be stored"));
    return Reply{200,
                 compact({{"Key", bucket + QLatin1Char('/') + name}, {"Id", stored.text()}}),
                 {{"Content-Type", jsonType()}},
                 false};
}

// Creates a database, a gateway on it, and starts listening. The caller owns the result. On
// failure it returns null and writes the reason through error, which must therefore point to a
// string.
std::unique_ptr<BackendGateway> BackendGateway::overFreshDatabase(TestPostgres &postgres, QString *error)
{
    const QString database = postgres.freshDatabase();
    if (database.isEmpty()) {
        *error = postgres.errorString();
        return nullptr;
    }
    auto gateway = std::make_unique<BackendGateway>(postgres.connectionString(database));
    if (!gateway->listen()) {
        *error = gateway->errorString();
        return nullptr;
    }
    return gateway;
}

} // namespace tomekeeper
