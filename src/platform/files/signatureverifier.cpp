/*
 * Checks Ed25519 signatures over bytes in memory or a file on disk. Key text goes through
 * parsePublicKey() first, and the 32 raw bytes it yields are what both checks take. verifyFile()
 * maps the file and hands the view to verify(); a wrong length, an unreadable file and a signature
 * that does not match all come back as the same false.
 */
#include "platform/files/signatureverifier.h"

#include <QFile>
#include <QRegularExpression>

#include <sodium.h>

namespace tomekeeper {

std::optional<QByteArray> SignatureVerifier::parsePublicKey(QByteArrayView text)
{
    const QByteArray trimmed = text.toByteArray().trimmed();
    // fromHex skips characters that are not digits, so the text is checked first.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // 64 hexadecimal digits are also valid base64, but would decode to 48 bytes, so the two forms
    // cannot be confused.
    if (hex.match(QString::fromLatin1(trimmed)).hasMatch())
        return QByteArray::fromHex(trimmed);
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && decoded.decoded.size() == publicKeySize)
        return decoded.decoded;
    return std::nullopt;
}

bool SignatureVerifier::verify(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey)
{
    // libsodium gets bare pointers and reads 64 and 32 bytes through them, so shorter buffers
    // would be overrun.
    if (signature.size() != signatureSize || publicKey.size() != publicKeySize)
        return false;
    // Safe to call from any thread and more than once.
    if (sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.data()),
                                       reinterpret_cast<const unsigned char *>(message.data()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.data())) == 0;
}

bool SignatureVerifier::verifyFile(const QString &path, QByteArrayView signature, QByteArrayView publicKey)
{
    QFile file(path);
    // An empty file cannot be mapped, so it is refused here.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    const uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return false;
    const bool valid = verify(QByteArrayView(reinterpret_cast<const char *>(bytes), file.size()), signature, publicKey);
    file.unmap(const_cast<uchar *>(bytes));
    return valid;
}

} // namespace tomekeeper
