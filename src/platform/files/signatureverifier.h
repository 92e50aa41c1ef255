#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tomekeeper {

// Ed25519 detached signatures: the signature travels beside the signed file, and the public key is the
// caller's, never the file's.
class SignatureVerifier {
public:
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // A public key written as 64 hexadecimal digits or as base64 text; absent when the text is neither or
    // does not hold exactly one key.
    static std::optional<QByteArray> parsePublicKey(QByteArrayView text);

    static bool verify(QByteArrayView message, QByteArrayView signature, QByteArrayView publicKey);
    // The file is mapped rather than read, so a large archive is checked without a copy in memory.
    static bool verifyFile(const QString &path, QByteArrayView signature, QByteArrayView publicKey);
};

} // namespace tomekeeper
