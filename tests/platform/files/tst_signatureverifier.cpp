/*
 * Checks how a public key is read from text and that signature checks turn down input of the wrong
 * size. A table feeds one 32-byte key through its accepted spellings, then through near misses
 * that must give nullopt. The verification calls pass raw bytes directly, without going through
 * the key parser.
 */
#include "platform/files/signatureverifier.h"

#include <QtTest>

#include <optional>

using namespace tomekeeper;

class TestSignatureVerifier : public QObject {
    Q_OBJECT

private slots:
    void readsKeysAsHexOrBase64_data()
    {
        // These 32 bytes make 64 hex digits or 44 base64 characters.
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<QByteArray>>("expected");
        QTest::newRow("hex") << key.toHex() << std::optional(key);
        QTest::newRow("upper-case hex") << key.toHex().toUpper() << std::optional(key);
        QTest::newRow("base64") << key.toBase64() << std::optional(key);
        // Space around the key is ignored, unlike the space within it in a later row.
        QTest::newRow("surrounded by spaces") << " " + key.toHex() + "\n" << std::optional(key);
        QTest::newRow("empty") << QByteArray() << std::optional<QByteArray>();
        QTest::newRow("hex one digit short") << key.toHex().chopped(1) << std::optional<QByteArray>();
        // Decoding alone would skip the stray characters and still find 32 bytes.
        QTest::newRow("hex with stray characters") << key.toHex() + "zz" << std::optional<QByteArray>();
        QTest::newRow("hex with a space inside") << key.toHex().insert(10, ' ') << std::optional<QByteArray>();
        // 31, 32 and 33 bytes all encode to 44 base64 characters, so the text length cannot tell
        // them apart and the decoded size has to be checked.
        QTest::newRow("base64 of a shorter key") << key.left(31).toBase64() << std::optional<QByteArray>();
        QTest::newRow("base64 of a longer key") << (key + 'x').toBase64() << std::optional<QByteArray>();
        // The length fits a 32-byte key, but the asterisk is not in the base64 alphabet.
        QTest::newRow("not base64") << QByteArray(44, '*') << std::optional<QByteArray>();
    }

    void readsKeysAsHexOrBase64()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<QByteArray>, expected);
        QCOMPARE(SignatureVerifier::parsePublicKey(text), expected);
    }

    void refusesKeysAndSignaturesOfTheWrongSize()
    {
        const QByteArray message = "message";
        // One input at a time is a byte short: here the key has 31 bytes instead of 32, in the
        // next call the signature has 63 instead of 64.
        QVERIFY(!SignatureVerifier::verify(message, QByteArray(64, '\0'), QByteArray(31, '\0')));
        QVERIFY(!SignatureVerifier::verify(message, QByteArray(63, '\0'), QByteArray(32, '\0')));
        QVERIFY(!SignatureVerifier::verify(message, QByteArray(64, '\0'), QByteArray(32, '\0')));
        // The path names no file, and the answer is a plain false like the others.
        QVERIFY(!SignatureVerifier::verifyFile(QStringLiteral("/nonexistent/file"), QByteArray(64, '\0'),
                                               QByteArray(32, '\0')));
    }
};

QTEST_GUILESS_MAIN(TestSignatureVerifier)
#include "tst_signatureverifier.moc"
