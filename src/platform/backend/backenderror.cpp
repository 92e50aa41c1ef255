/*
 * Turns failures into one error value, whether they come from an HTTP answer or arise on the
 * client's side. For an answer, the layer decides which JSON keys are tried for each field, and a
 * general message stands in when the body gives none. The other factories set fixed or passed-in
 * text, so code that handles errors needs only this one type.
 */
#include "platform/backend/backenderror.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tomekeeper {

namespace {

// Takes the first key that holds a string and skips numbers. With {"code": 400, "error_code": "x"}
// and the keys error_code, code, the result is "x"; with {"code": 400} alone it is empty.
QString firstString(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return {};
}

} // namespace

BackendError BackendError::fromAnswer(Layer layer, int status, const QByteArray &body)
{
    BackendError error;
    error.status = status;
    // A body that is not a JSON object parses to an empty one, so the fields below stay empty.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    switch (layer) {
    case Layer::Auth:
        // Two shapes: {"code": "<error_code>", "message"} with the API version header, and
        // {"code": <status>, "error_code", "msg"} without it.
        error.code = firstString(object, {"error_code", "code", "error"});
        error.message = firstString(object, {"message", "msg", "error_description"});
        break;
    case Layer::Rest:
        error.code = firstString(object, {"code"});
        error.message = firstString(object, {"message"});
        error.details = firstString(object, {"details"});
        error.hint = firstString(object, {"hint"});
        break;
    case Layer::Storage:
        error.code = firstString(object, {"error", "code"});
        error.message = firstString(object, {"message"});
        break;
    }
    // An HTML page sent with status 502 ends up here and reads "The server answered with status
    // 502."
    if (error.message.isEmpty())
        error.message = QStringLiteral("The server answered with status %1.").arg(status);
    return error;
}

// Compares exact codes, so errors without a code, such as transport or timeout ones, do not end a
// session.
bool BackendError::endsSession() const
{
    return code == QLatin1String("refresh_token_not_found") || code == QLatin1String("refresh_token_already_used") ||
           code == QLatin1String("session_not_found");
}

BackendError BackendError::transport(const QString &errorString)
{
    BackendError error;
    error.message = errorString;
    return error;
}

// Unlike the other fixed errors, it keeps the HTTP status, since an answer did arrive.
BackendError BackendError::redirectRefused(int status)
{
    BackendError error;
    error.status = status;
    error.message = QStringLiteral("The server answered with a redirect, which is not followed.");
    return error;
}

BackendError BackendError::answerTooLarge()
{
    BackendError error;
    error.message = QStringLiteral("The server's answer is too large.");
    return error;
}

BackendError BackendError::tooSlow()
{
    BackendError error;
    error.message = QStringLiteral("The server did not answer in time.");
    return error;
}

BackendError BackendError::pagesOutOfOrder()
{
    BackendError error;
    error.message = QStringLiteral("The server's pages of rows did not follow each other.");
    return error;
}

BackendError BackendError::unreadableAnswer()
{
    BackendError error;
    error.message = QStringLiteral("The server's answer could not be read.");
    return error;
}

// The code is set here and not by the server. It is not one that endsSession knows, because there
// is no session left to end.
BackendError BackendError::signedOut()
{
    BackendError error;
    error.code = QStringLiteral("session_missing");
    error.message = QStringLiteral("You are not signed in to your Cloud Account.");
    return error;
}

} // namespace tomekeeper
