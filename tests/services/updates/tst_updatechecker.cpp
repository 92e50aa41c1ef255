/*
 * Exercises UpdateChecker against a local HTTP server, a signing key made for the run and small
 * installations in a temporary folder. Clock, preferences, installer options and the function that
 * reveals a folder are all handed in, so time is fixed and quitting is merely counted. The install
 * tests share the server, so each clears it first, serves an archive and signature if it needs
 * them, then sets options, target and pending asset before calling installUpdate(). The outcome
 * arrives later and is awaited with the event loop running.
 */
#include "platform/desktop/applicationbundle.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/updates/updatechecker.h"
#include "support/loopbackhttpserver.h"
#include "support/zipfixturewriter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>

using namespace tomekeeper;

namespace {

// The signature is served at this same path with ".sig" added.
const QString archivePath = QStringLiteral("/releases/Quillory-9.0.zip");

// Version 9.0 is above the 1.0 that options() reports as current, and matches the version file in
// the served archive.
UpdateAsset asset(const QUrl &url)
{
    return {QStringLiteral("9.0"), url};
}

} // namespace

// When a launch check is due, and what the window sees of an install's end.
class TestUpdateChecker : public QObject {
    Q_OBJECT

private:
    // Holds the installations and the folder for temporary files, and removes them when the test
    // object is destroyed.
    QTemporaryDir m_folder;
    LoopbackHttpServer m_server;
    // Both keys are filled once in initTestCase(); sign() and options() depend on that.
    QByteArray m_publicKey;
    QByteArray m_secretKey;

    // Makes a detached signature over the exact bytes given. Its length is fixed, so the buffer is
    // sized beforehand and no length is asked for.
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char *>(m_secretKey.constData()));
        return signature;
    }

    // The counter is kept by pointer inside the quit function, so it must outlive the checker. The
    // tests declare it before the checker for that reason.
    UpdateInstallerOptions options(int *quits) const
    {
        UpdateInstallerOptions options = UpdateInstallerOptions::standard();
        options.publicKey = m_publicKey;
        options.currentVersion = QStringLiteral("1.0");
        // Claims a successful restart without starting anything; quitting likewise adds to the
        // counter instead of ending the test program.
        options.relaunch = [](const QString &) { return true; };
        options.quit = [quits] { ++*quits; };
        return options;
    }

    // An installation of the installed layout in a folder of the given name.
    QString makeInstallation(const QString &name)
    {
        // The folder's name matters to the tests: one called Quillory is replaced in place, one
        // called local is not. Making the same one again is fine, since existing folders are
        // accepted and the files are overwritten.
        const QString folder = m_folder.filePath(QStringLiteral("apps/") + name);
        QDir().mkpath(folder + QStringLiteral("/bin"));
        QDir().mkpath(folder + QStringLiteral("/share/applications"));
        QFile program(folder + QStringLiteral("/bin/quillory"));
        program.open(QIODevice::WriteOnly);
        program.write("#!/bin/sh\n");
        program.close();
        // The program file is given execute permission, as an installed one would have.
        program.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile entry(folder + QStringLiteral("/share/applications/quillory.desktop"));
        entry.open(QIODevice::WriteOnly);
        entry.write("[Desktop Entry]\n");
        return folder;
    }

    // Serves a complete update: one top folder with the program, the desktop entry and the version
    // file. Call it after clearing the server, or the responses are lost.
    void offerSignedUpdate()
    {
        ZipFixtureWriter zip;
        zip.add(QStringLiteral("Quillory/bin/quillory"), "#!/bin/sh\necho 9\n", ZipFixtureWriter::executableFile);
        zip.add(QStringLiteral("Quillory/share/applications/quillory.desktop"), "[Desktop Entry]\n");
        zip.add(QStringLiteral("Quillory/share/quillory/version"), "9.0\n");
        // The bytes are taken once and used for both responses, so the signature is sure to cover
        // what is served.
        const QByteArray archive = zip.bytes();
        m_server.setResponse(archivePath, {200, archive, {}});
        m_server.setResponse(archivePath + QStringLiteral(".sig"), {200, sign(archive), {}});
    }

private slots:
    void initTestCase()
    {
        // Sends Qt's standard locations to test folders, away from the user's own settings and
        // data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_folder.isValid());
        // A result of 0 means initialised now and 1 means it already was; only a negative one is a
        // failure.
        QVERIFY(sodium_init() >= 0);
        // The library writes through raw pointers, so both arrays need their full size before the
        // pair is made.
        m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_publicKey.data()),
                            reinterpret_cast<unsigned char *>(m_secretKey.data()));
        QVERIFY(m_server.listen());
        // The fallback stages in the temporary folder; keep that inside the test's own folder.
        const QString temp = m_folder.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
    }

    // A check is due when more than 72000 seconds, twenty hours, have passed and the user is
    // signed in. Exactly 72000 is not enough.
    void checkIsDueAfterTwentyHours_data()
    {
        QTest::addColumn<bool>("storeCheck");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("now");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("due");
        const double now = 1'800'000'000;
        QTest::newRow("never checked") << false << 0.0 << now << true << true;
        QTest::newRow("exactly 72000 s ago") << true << now - 72000 << now << true << false;
        QTest::newRow("72001 s ago") << true << now - 72001 << now << true << true;
        QTest::newRow("an hour ago") << true << now - 3600 << now << true << false;
        // The elapsed time is -100 here, which counts as not yet due. In the next row it is 72101
        // - 100 = 72001, so a time stored in the future delays checks but does not block them for
        // good.
        QTest::newRow("in the future") << true << now + 100 << now << true << false;
        QTest::newRow("more than 72000 s after a future time") << true << now + 100 << now + 72101 << true << true;
        QTest::newRow("signed out, never checked") << false << 0.0 << now << false << false;
        QTest::newRow("signed out, long ago") << true << 1.0 << now << false << false;
    }

    void checkIsDueAfterTwentyHours()
    {
        QFETCH(bool, storeCheck);
        QFETCH(double, stored);
        QFETCH(double, now);
        QFETCH(bool, signedIn);
        QFETCH(bool, due);
        QTemporaryDir folder;
        auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
        // Leaves the key out entirely for the rows that were never checked, which is a different
        // case from a stored zero.
        if (storeCheck)
            preferences->setValue(Preferences::lastPrivateUpdateCheckKey, stored);
        // Declared after the preferences it points to, so it is destroyed before them.
        UpdateChecker checker;
        checker.setPreferences(preferences.get());
        checker.setClock([now] { return now; });
        QCOMPARE(checker.isCheckDue(signedIn), due);
    }

    // No time is stored, so for a signed-in user a check would be due. With a newly made session
    // the call must leave no trace.
    void launchCheckChangesNothing()
    {
        QTemporaryDir folder;
        auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
        UpdateChecker checker;
        checker.setPreferences(preferences.get());
        checker.setClock([] { return 1'800'000'000.0; });
        QSignalSpy prompts(&checker, &UpdateChecker::promptChanged);
        CloudSession session;
        checker.checkIfDue(session);
        QCOMPARE(prompts.count(), 0);
        QVERIFY(!checker.prompt());
        QVERIFY(!checker.pendingAsset());
        // Recording a time here would hold back the next real check for twenty hours.
        QVERIFY(!preferences->contains(Preferences::lastPrivateUpdateCheckKey));
    }

    void versionIsTheBuilds()
    {
        // Without this, two empty versions would pass as equal.
        QVERIFY(!UpdateChecker::currentVersion().isEmpty());
        QCOMPARE(UpdateChecker::currentVersion(), ApplicationBundle::version());
    }

    void installWithoutAnUpdateDoesNothing()
    {
        UpdateChecker checker;
        QSignalSpy installing(&checker, &UpdateChecker::installingChanged);
        QSignalSpy prompts(&checker, &UpdateChecker::promptChanged);
        checker.installUpdate();
        // Gives queued work a chance to run, so a late signal would be counted too.
        QTest::qWait(20);
        QCOMPARE(installing.count(), 0);
        QCOMPARE(prompts.count(), 0);
        QVERIFY(!checker.installing());
    }

    // An empty address stands for the local server, which has nothing to serve in this test.
    void failedInstallReportsTheError_data()
    {
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<QString>("address");
        QTest::addColumn<UpdateInstaller::Error>("expected");
        QTest::newRow("no key") << false << QString() << UpdateInstaller::Error::NoUpdateKey;
        QTest::newRow("plain http elsewhere")
            << true << QStringLiteral("http://example.org/Quillory.zip") << UpdateInstaller::Error::InsecureAddress;
        QTest::newRow("nothing served") << true << QString() << UpdateInstaller::Error::CannotLoadFromNetwork;
    }

    void failedInstallReportsTheError()
    {
        QFETCH(bool, withKey);
        QFETCH(QString, address);
        QFETCH(UpdateInstaller::Error, expected);
        m_server.clear();
        int quits = 0;
        UpdateInstallerOptions installerOptions = options(&quits);
        // Takes away the key that options() put in, leaving none rather than an empty one.
        if (!withKey)
            installerOptions.publicKey.reset();
        UpdateChecker checker;
        checker.setInstallerOptions(installerOptions);
        checker.setInstallTarget(makeInstallation(QStringLiteral("Quillory")));
        QStringList revealed;
        checker.setRevealer([&](const QString &path) { revealed.append(path); });
        const QUrl url = address.isEmpty() ? m_server.url(archivePath) : QUrl(address);
        checker.setPendingAsset(asset(url));

        checker.installUpdate();
        // The flag is up as soon as the call returns, before any download could have finished.
        QVERIFY(checker.installing());
        // Ignored while the first runs.
        checker.installUpdate();
        // Runs the event loop until the prompt appears, for thirty seconds at most.
        QVERIFY(QTest::qWaitFor([&] { return checker.prompt().has_value(); }, 30000));
        QVERIFY(!checker.installing());
        QCOMPARE(checker.prompt()->kind, UpdateChecker::Prompt::Kind::Information);
        QCOMPARE(checker.prompt()->title, QStringLiteral("Update Failed"));
        // Compared with the installer's own text for the error, so rewording it does not break the
        // test while a different error does.
        QCOMPARE(checker.prompt()->message, UpdateInstaller::message(expected));
        QVERIFY(revealed.isEmpty());
        QCOMPARE(quits, 0);
        // The offer stays for another try.
        QVERIFY(checker.pendingAsset());
    }

    // When the copy cannot go in place, it is shown in the file manager first and explained
    // second, and the program keeps running.
    void fallbackRevealsTheNewCopyThenExplains()
    {
        m_server.clear();
        offerSignedUpdate();
        int quits = 0;
        UpdateChecker checker;
        checker.setInstallerOptions(options(&quits));
        // A folder of another name is not replaced in place.
        checker.setInstallTarget(makeInstallation(QStringLiteral("local")));
        QStringList revealed;
        bool overlayGoneWhenRevealed = false;
        // Records the state at the moment of revealing: the install must have ended and the prompt
        // must not be up yet. Looking afterwards could not show this order.
        checker.setRevealer([&](const QString &path) {
            revealed.append(path);
            overlayGoneWhenRevealed = !checker.installing() && !checker.prompt();
        });
        checker.setPendingAsset(asset(m_server.url(archivePath)));

        checker.installUpdate();
        QVERIFY(QTest::qWaitFor([&] { return checker.prompt().has_value(); }, 30000));
        QCOMPARE(revealed.size(), 1);
        // The new copy keeps the name from the archive, whatever the old folder is called.
        QCOMPARE(QFileInfo(revealed.first()).fileName(), QStringLiteral("Quillory"));
        QVERIFY(overlayGoneWhenRevealed);
        QCOMPARE(checker.prompt()->title, QStringLiteral("One Manual Step"));
        QCOMPARE(checker.prompt()->message,
                 QStringLiteral("The new Quillory app is ready in your file manager. Quit Quillory, "
                                "then replace your old app with it."));
        QCOMPARE(quits, 0);
    }

    // On success the installing state is kept until the program is gone, so the window does not
    // become usable again just before it closes.
    void installedUpdateQuitsWithTheOverlayUp()
    {
        m_server.clear();
        offerSignedUpdate();
        int quits = 0;
        UpdateChecker checker;
        checker.setInstallerOptions(options(&quits));
        checker.setInstallTarget(makeInstallation(QStringLiteral("Quillory")));
        checker.setPendingAsset(asset(m_server.url(archivePath)));

        checker.installUpdate();
        QVERIFY(QTest::qWaitFor([&] { return quits > 0; }, 30000));
        // Waits a little longer to catch a second quit, or a prompt that follows the first.
        QTest::qWait(20);
        QCOMPARE(quits, 1);
        QVERIFY(checker.installing());
        QVERIFY(!checker.prompt());
    }
};

// Provides the application object and event loop that the server, the waits and the signals need.
QTEST_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
