#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tomekeeper {

// HS256 tokens as the hosted Auth layer signs them, for the loopback gateway.
class JsonWebToken {
public:
    enum class Failure { none, malformed, unsupportedAlgorithm, badSignature };

    static QByteArray sign(const QJsonObject &claims, const QByteArray &secret);
    // The claims of a token whose HS256 signature matches the secret; anything else fails.
    static std::optional<QJsonObject> verify(const QByteArray &token, const QByteArray &secret, Failure *failure);
};

} // namespace tomekeeper
