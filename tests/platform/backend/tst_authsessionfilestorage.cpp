/*
 * Checks a store that keeps values by key in one file inside a folder of its own, using real files
 * under a temporary directory. init gives each test an empty root and a storage object whose
 * folder does not exist yet; the first storeValue creates both folder and file. Tests that spoil
 * the folder or the file therefore store a value first and change permissions, owner or content
 * afterwards, then check which calls are refused. Permission bits are read from the disk rather
 * than asked of the store.
 */
#include "platform/backend/authsessionfilestorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tomekeeper;

namespace {

// Returns 0 when the path cannot be read, which matches none of the expected modes, so a missing
// file fails the comparison. The mask removes the file type and keeps the permission bits with
// setuid, setgid and sticky.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

class TestAuthSessionFileStorage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_storage = std::make_unique<AuthSessionFileStorage>(m_root->filePath(QStringLiteral("a/b")),
                                                             QStringLiteral("session"));
    }

    void readingOrRemovingWithNoFileCreatesNothing()
    {
        // An absent key is no error for removeValue, and neither call may create the folder as a
        // side effect.
        QVERIFY(!m_storage->retrieveValue(QStringLiteral("k")));
        QVERIFY(m_storage->removeValue(QStringLiteral("k")));
        QVERIFY(!QFileInfo::exists(m_storage->directoryPath()));
    }

    void createsAPrivateFolderAndFile()
    {
        ::umask(0);
        // With the umask cleared nothing is masked off, so 0700 and 0600 can come only from what
        // the storage itself sets.
        QString error;
        QVERIFY2(m_storage->storeValue(QStringLiteral("k"), "token", &error), qPrintable(error));
        ::umask(022);
        QCOMPARE(modeOf(m_storage->directoryPath()), mode_t(0700));
        QCOMPARE(modeOf(m_root->filePath(QStringLiteral("a"))), mode_t(0700));
        QCOMPARE(modeOf(m_storage->filePath()), mode_t(0600));
        QCOMPARE(m_storage->retrieveValue(QStringLiteral("k")), std::optional<QByteArray>("token"));
        // Nothing is left behind beside the file.
        QCOMPARE(QDir(m_storage->directoryPath()).entryList(QDir::Files), QStringList{QStringLiteral("session")});
    }

    void removingTheLastKeyDeletesTheFile()
    {
        QVERIFY(m_storage->storeValue(QStringLiteral("one"), "1"));
        // The value holds a nul byte and a byte that is not valid UTF-8, so it must pass through
        // as raw bytes of explicit length.
        QVERIFY(m_storage->storeValue(QStringLiteral("two"), QByteArray("\0\xff", 2)));
        QVERIFY(m_storage->removeValue(QStringLiteral("one")));
        QVERIFY(QFileInfo::exists(m_storage->filePath()));
        QCOMPARE(m_storage->retrieveValue(QStringLiteral("two")), std::optional(QByteArray("\0\xff", 2)));
        QVERIFY(!m_storage->retrieveValue(QStringLiteral("one")));
        QVERIFY(m_storage->removeValue(QStringLiteral("two")));
        QVERIFY(!QFileInfo::exists(m_storage->filePath()));
    }

    void aDamagedFileCountsAsEmptyAndIsReplaced()
    {
        QVERIFY(m_storage->storeValue(QStringLiteral("k"), "v"));
        QFile file(m_storage->filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a session file");
        file.close();
        QVERIFY(!m_storage->retrieveValue(QStringLiteral("k")));
        QVERIFY(m_storage->storeValue(QStringLiteral("new"), "n"));
        QCOMPARE(m_storage->retrieveValue(QStringLiteral("new")), std::optional<QByteArray>("n"));
        QCOMPARE(modeOf(m_storage->filePath()), mode_t(0600));
    }

    void refusesAFolderOthersCanWrite_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("world-writable") << 0777;
        // Shows that write access for the group alone is enough to be refused.
        QTest::newRow("group-writable") << 0770;
    }
    void refusesAFolderOthersCanWrite()
    {
        QFETCH(int, mode);
        QVERIFY(m_storage->storeValue(QStringLiteral("k"), "v"));
        QVERIFY(::chmod(QFile::encodeName(m_storage->directoryPath()).constData(), mode_t(mode)) == 0);
        QString error;
        QVERIFY(!m_storage->storeValue(QStringLiteral("k"), "other", &error));
        QVERIFY(error.contains(QStringLiteral("not private")));
        // What lies in such a folder may have been swapped: it is not read either.
        QVERIFY(!m_storage->retrieveValue(QStringLiteral("k")));
    }

    void refusesAForeignOwnedFolder()
    {
        // The root user owns every folder it makes, so a folder owned by someone else is one it did not make.
        if (::geteuid() != 0)
            QSKIP("Changing a folder's owner needs root");
        QVERIFY(m_storage->storeValue(QStringLiteral("k"), "v"));
        QVERIFY(::chown(QFile::encodeName(m_storage->directoryPath()).constData(), 65534, 65534) == 0);
        QString error;
        QVERIFY(!m_storage->storeValue(QStringLiteral("k"), "other", &error));
        QVERIFY(!m_storage->retrieveValue(QStringLiteral("k")));
    }

    void refusesAFolderThatIsALink()
    {
        QDir().mkpath(m_root->filePath(QStringLiteral("real")));
        // The target exists, so the refusal is due to the link and not to a missing folder.
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("real")), m_root->filePath(QStringLiteral("linked"))));
        AuthSessionFileStorage linked(m_root->filePath(QStringLiteral("linked")), QStringLiteral("session"));
        QVERIFY(!linked.storeValue(QStringLiteral("k"), "v"));
    }

private:
    // Declared before m_storage, so at the end of the run it is destroyed after it and the
    // directory outlives the object that works in it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<AuthSessionFileStorage> m_storage;
};

QTEST_GUILESS_MAIN(TestAuthSessionFileStorage)
#include "tst_authsessionfilestorage.moc"
