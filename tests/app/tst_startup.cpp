/*
 * Runs the built program as a child process against throwaway data folders and judges it from
 * outside, by its library file, lock file, exit code and standard error. The path of the binary is
 * read once before the tests and shared by them. The environment helper gives each child its own
 * data and settings folders, which keeps the cases apart from each other and from the user's own
 * library. The last case works differently: it builds the application object inside the test
 * process and relies on Qt's test mode to redirect the standard paths.
 */
#include "app/appedition.h"
#include "app/singleinstance.h"
#include "app/tomekeeperapp.h"
#include "models/book.h"
#include "models/libraryschema.h"
#include "store/modelcontainer.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

struct Run {
    int exitCode = -1;
    bool exited = false;
    QString standardError;
};

// Gives an empty array when the path cannot be opened as a file, which includes a missing file and
// a folder. Two such results compare equal, so a comparison says something about content only
// where a real file existed.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// Start-up of the real program, as a separate process with its own data folder.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_binary = qEnvironmentVariable("QUILLORY_BINARY");
        // A skip raised in initTestCase skips the whole test class, so the cases below can take
        // m_binary as set.
        if (m_binary.isEmpty())
            QSKIP("QUILLORY_BINARY is not set; run through ctest");
    }

    void firstLaunchCreatesFolderAndStore()
    {
        QTemporaryDir home;
        QProcess process;
        process.setProcessEnvironment(environment(home.path()));
        process.start(m_binary, {});
        QVERIFY(process.waitForStarted());
        const QString store = home.path() + QStringLiteral("/Quillory Hollin Edition/Library.store");
        // The library file is the outside sign that start-up got as far as opening the store. It
        // is polled because the child gives no other signal.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(store), 20000);
        QVERIFY(process.state() == QProcess::Running); // the window is up, not an early exit
        process.terminate();
        // The child must be gone before its store is opened here, so that two processes do not
        // hold the same library.
        QVERIFY(process.waitForFinished(10000));

        // The second launch opens the same library.
        StoreError error;
        auto container = ModelContainer::open(store, LibrarySchema::schema(), &error);
        QVERIFY2(container, qPrintable(error.description()));
        // Zero books shows that a first launch leaves an empty library, with no sample content.
        QCOMPARE(container->mainContext().count<Book>(), 0);
    }

    void failureEndsStartup_data()
    {
        // The word names the damage that the test body prepares; "folder" has no branch of its own
        // there and is handled by the final else.
        QTest::addColumn<QString>("setup");
        QTest::newRow("folder cannot be created") << "data-home-is-a-file";
        QTest::newRow("file is not a store") << "text-file";
        QTest::newRow("store of a newer version") << "newer-schema";
        QTest::newRow("store is a folder") << "folder";
    }
    void failureEndsStartup()
    {
        QFETCH(QString, setup);
        QTemporaryDir temp;
        // Not const, because one row points the program at another path. The store path below is
        // built from this first value and stays under /data in each row.
        QString home = temp.path() + QStringLiteral("/data");
        const QString folder = home + QStringLiteral("/Quillory Hollin Edition");
        const QString store = folder + QStringLiteral("/Library.store");
        QVERIFY(QDir().mkpath(folder));
        if (setup == QLatin1String("data-home-is-a-file")) {
            // With a plain file as the data home, no folder can be created beneath it.
            home = temp.path() + QStringLiteral("/plain-file");
            QFile file(home);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        } else if (setup == QLatin1String("text-file")) {
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("My books:\nDune\n");
        } else if (setup == QLatin1String("newer-schema")) {
            // Writes a genuine store whose schema calls itself 2.0.0, so what the program meets is
            // a readable file with an unexpected version and not a broken one.
            Schema newer = LibrarySchema::schema();
            newer.version = QStringLiteral("2.0.0");
            StoreError error;
            QVERIFY(ModelContainer::open(store, newer, &error));
        } else {
            QVERIFY(QDir().mkpath(store));
        }
        // Taken after the setup and before the launch. It carries weight for the text file and the
        // newer store; in the other two rows the path is no readable file and both hashes are
        // empty.
        const QByteArray before = fileHash(store);

        QProcess process;
        process.setProcessEnvironment(environment(home));
        process.start(m_binary, {});
        QVERIFY(process.waitForFinished(20000));
        // Checked before the exit code, because a crash would also end the process without being
        // the orderly refusal wanted here.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        const QString message = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(message.contains(QLatin1String("Could not open the library: ")), qPrintable(message));
        // A failed start must leave the user's file byte for byte as it was.
        QCOMPARE(fileHash(store), before);
    }

    void oneCopyRunsPerLibrary()
    {
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/Quillory Hollin Edition");
        QProcess first;
        QVERIFY(startAndWaitForStore(first, home.path()));

        // A second launch hands over to the first, whose window comes forward, and ends at once.
        QProcess second;
        second.setProcessEnvironment(environment(home.path()));
        second.start(m_binary, {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, second.readAllStandardError().constData());
        QCOMPARE(first.state(), QProcess::Running);

        // The lock of a killed copy is left behind and does not keep the next one out.
        const QString lock = QDir(folder).filePath(QLatin1String(SingleInstance::lockFileName));
        // A kill gives the program no chance to clean up, which is how the lock file comes to be
        // left on disk.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(lock));
        QProcess third;
        third.setProcessEnvironment(environment(home.path()));
        third.start(m_binary, {});
        QVERIFY(third.waitForStarted());
        // The old lock file already exists, so its presence proves nothing. The wait ends when its
        // first line holds the third copy's process id in place of the dead one's.
        QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), third.processId(), 20000);
        // The fourth launch shows that the lock taken over from a dead copy works like a fresh
        // one: it ends with 0 and the third keeps running.
        QProcess fourth;
        fourth.setProcessEnvironment(environment(home.path()));
        fourth.start(m_binary, {});
        QVERIFY(fourth.waitForFinished(20000));
        QCOMPARE(fourth.exitCode(), 0);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished(10000));
    }

    void librariesInOtherDataFoldersRunSideBySide()
    {
        // Separate data homes mean separate libraries, so neither launch may hand over to the
        // other.
        QTemporaryDir one;
        QTemporaryDir two;
        QProcess first;
        QProcess second;
        QVERIFY(startAndWaitForStore(first, one.path()));
        QVERIFY(startAndWaitForStore(second, two.path()));
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(second.state(), QProcess::Running);
        for (QProcess *process : {&first, &second}) {
            process->terminate();
            QVERIFY(process->waitForFinished(10000));
        }
    }

    void sharedObjectsAreCreatedWithTheWindow()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Test mode must be on before this folder is asked for, or the user's real library folder
        // would be removed. Clearing it drops what an earlier run left behind.
        QDir(AppEdition::storeFolder()).removeRecursively();
        TomekeeperApp app;
        QVERIFY(app.start());
        QVERIFY(!app.sharedLoanStore());
        QVERIFY(!app.updateChecker());
        // The first call creates the window and, with it, the two shared objects that were still
        // null after start(). The later calls must return the same instances.
        ContentView &window = app.window();
        QVERIFY(app.sharedLoanStore() && app.updateChecker());
        SharedLoanStore *store = app.sharedLoanStore();
        QCOMPARE(&app.window(), &window);
        QCOMPARE(app.sharedLoanStore(), store);
        QVERIFY(QFileInfo::exists(AppEdition::storeFolder() + QStringLiteral("/Library.store")));
    }

private:
    // Starts the program and waits until it has opened (created) its library and still runs.
    bool startAndWaitForStore(QProcess &process, const QString &dataHome) const
    {
        // Waits in short steps until the file appears, the process ends or 20 seconds pass.
        process.setProcessEnvironment(environment(dataHome));
        process.start(m_binary, {});
        if (!process.waitForStarted())
            return false;
        const QString store = dataHome + QStringLiteral("/Quillory Hollin Edition/Library.store");
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(store) && process.state() == QProcess::Running && !deadline.hasExpired())
            QTest::qWait(50);
        // Both conditions are asked again because the loop can end for any of its three reasons.
        return QFileInfo::exists(store) && process.state() == QProcess::Running;
    }

    // The process a lock file names on its first line.
    static qint64 lockHolder(const QString &lock)
    {
        QFile file(lock);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // Text that is not a number converts to 0, and an unopenable file gives -1. Neither equals
        // a running child's id, so a polling caller simply goes on waiting.
        return file.readLine().trimmed().toLongLong();
    }

    // Starts from the real environment so that the child still finds its libraries, then overrides
    // the folders. For a data home of /tmp/a the settings go to /tmp/a-config, beside it and not
    // inside.
    QProcessEnvironment environment(const QString &dataHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("-config"));
        // Lets the program open its window on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    QString m_binary;
};

// The in-process case creates a real window, so the test needs a full application object and not
// just an event loop.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
