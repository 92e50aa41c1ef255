/*
 * Builds and checks tokens of three base64url parts: header, payload and signature. sign() and
 * verify() both call signature() over the encoded first two parts, so a check covers the bytes as
 * received and not re-serialised JSON. verify() tests shape, then algorithm, then signature, and
 * hands out the claims after all three pass; judging values such as `exp` is left to the caller.
 */
#include "support/backend/jsonwebtoken.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace tomekeeper {

namespace {

constexpr auto base64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray signature(const QByteArray &signingInput, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256).toBase64(base64Url);
}

// Compares in time independent of where the texts differ.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // XOR is 0 for equal bytes and OR keeps every set bit, so 0x41 against 0x43 leaves 0x02 to the
    // end.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::optional<QJsonObject> decodeObject(const QByteArray &part)
{
    // The abort option makes a character outside the alphabet fail the part; the default would
    // skip it.
    const auto decoded =
        QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QByteArray JsonWebToken::sign(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = QByteArrayLiteral("{\"alg\":\"HS256\",\"typ\":\"JWT\"}").toBase64(base64Url);
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(base64Url);
    const QByteArray signingInput = header + '.' + payload;
    return signingInput + '.' + signature(signingInput, secret);
}

std::optional<QJsonObject> JsonWebToken::verify(const QByteArray &token, const QByteArray &secret, Failure *failure)
{
    const QList<QByteArray> parts = token.split('.');
    *failure = Failure::malformed;
    // split() keeps empty parts: "a.b" is malformed here, while "a.b." has three parts and goes on
    // to decoding.
    if (parts.size() != 3)
        return std::nullopt;
    const auto header = decodeObject(parts[0]);
    const auto claims = decodeObject(parts[1]);
    if (!header || !claims)
        return std::nullopt;
    // A header that names another algorithm, "none" included, is refused before any signature is
    // computed.
    if (header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) {
        *failure = Failure::unsupportedAlgorithm;
        return std::nullopt;
    }
    if (!sameBytes(parts[2], signature(parts[0] + '.' + parts[1], secret))) {
        *failure = Failure::badSignature;
        return std::nullopt;
    }
    *failure = Failure::none;
    return claims;
}

} // namespace tomekeeper
