/*
 * Stores a token, reads it back, removes it and reads again through one storage object, and checks
 * that the storage reports itself as memory-only. The callbacks write to locals, so each call is
 * waited for before the next one starts.
 */
#include "platform/backend/keychainauthstorage.h"

#include <QtTest>

using namespace tomekeeper;

// The tests run on a private session bus with no Secret Service: the session then lives in memory only.
class TestKeychainAuthStorage : public QObject {
    Q_OBJECT

private slots:
    void keepsTheSessionInMemoryWhenNoKeychainAnswers()
    {
        KeychainAuthStorage storage(QStringLiteral("Quillory test"));
        std::optional<bool> stored;
        storage.store(QStringLiteral("quillory.session.test"), "token", [&](bool ok) { stored = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 60000);
        QVERIFY(*stored);
        QVERIFY(storage.isMemoryOnly());
        // The outer optional says whether the callback has run, the inner one whether a value was
        // found.
        std::optional<std::optional<QByteArray>> read;
        storage.retrieve(QStringLiteral("quillory.session.test"),
                         [&](const std::optional<QByteArray> &v) { read = v; });
        QTRY_VERIFY(read.has_value());
        QCOMPARE(*read, std::optional<QByteArray>("token"));
        std::optional<bool> removed;
        storage.remove(QStringLiteral("quillory.session.test"), [&](bool ok) { removed = ok; });
        QTRY_VERIFY(removed.has_value());
        QVERIFY(*removed);
        // Without this reset the wait below would pass at once on the answer of the first read.
        read.reset();
        storage.retrieve(QStringLiteral("quillory.session.test"),
                         [&](const std::optional<QByteArray> &v) { read = v; });
        QTRY_VERIFY(read.has_value());
        QVERIFY(!*read);
    }
};

QTEST_GUILESS_MAIN(TestKeychainAuthStorage)
#include "tst_keychainauthstorage.moc"
