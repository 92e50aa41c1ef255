/*
 * Runs UpdateInstaller against a loopback HTTP server inside a throwaway folder, checking both the
 * result it reports and what it leaves on disk. An install test serves a zip archive with its
 * detached signature, starts the installer through run() and compares the outcome as text through
 * describe(). The server and both key pairs last for the whole run, while init() lays down a new
 * installation, temporary folder and counters for each row. The option callbacks record relaunches
 * and quits instead of doing them, and some tests swap in callbacks that fail. Where nothing may
 * change on disk, tree() snapshots from before and after are compared.
 */
#include "services/updates/updateinstaller.h"
#include "support/loopbackhttpserver.h"
#include "support/zipfixturewriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaEnum>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

using namespace tomekeeper;

namespace {

using Result = UpdateInstaller::Result;
using Error = UpdateInstaller::Error;

// The two scripts differ only in the number they print, so the bytes of bin/quillory show which
// version a folder holds.
const QByteArray oldProgram = "#!/bin/sh\necho 1.0\n";
const QByteArray newProgram = "#!/bin/sh\necho 1.1\n";
// The old installation and the new archive share these bytes, so finding them shows that the entry
// is present, not which version it came from.
const QByteArray desktopEntry = "[Desktop Entry]\nType=Application\nName=Quillory\nExec=quillory\n";
// The signature is served at this same path with .sig appended.
const QString archivePath = QStringLiteral("/releases/Quillory-1.1.zip");

// Raw libsodium signing keys. The secret half signs the fixtures, and the public half of m_keys
// goes into the installer's options.
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};

KeyPair makeKeyPair()
{
    KeyPair keys;
    // libsodium writes a fixed number of bytes through the raw pointers and cannot check the
    // arrays, so both need their full size first.
    keys.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    keys.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
                        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

// Returns the signature alone, without the message, which is the form served at the .sig path. The
// secret key must have its full length, because libsodium gets no size for it.
QByteArray sign(const QByteArray &message, const QByteArray &secretKey)
{
    // Ed25519 signatures have a fixed length of 64 bytes, so the buffer is sized up front and the
    // output for the length can be null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

// An update archive of the installed layout, with its folder named top and the version it says it is.
ZipFixtureWriter program(const QString &top = QStringLiteral("Quillory"), const QByteArray &version = "1.1\n")
{
    ZipFixtureWriter zip;
    // The file mode matters here: the row "executable not runnable" stores the same script as a
    // regular file and expects the archive to be refused.
    zip.add(top + QStringLiteral("/bin/quillory"), newProgram, ZipFixtureWriter::executableFile);
    zip.add(top + QStringLiteral("/share/applications/quillory.desktop"), desktopEntry);
    // The default ends in a newline while asset() offers plain 1.1, so a successful install also
    // shows that the newline does not count as a mismatch.
    zip.add(top + QStringLiteral("/share/quillory/version"), version);
    return zip;
}

// Random bytes do not compress, so an archive holding them is at least about as large as they are.
// The size should be a multiple of 4, since whole 32-bit words are filled: 300 * 1024 bytes make
// 76800 words, while the rest of an uneven size would stay zero.
QByteArray noise(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Everything below folder: each entry's path with its kind, permissions and bytes, links not followed.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dotfiles and dangling links as well, so such leftovers also make
    // two snapshots differ.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // The mode is part of the description, so a change of permissions alone is noticed even
        // when the bytes are the same.
        QByteArray description = QByteArray::number(int(info.permissions()), 16) + ' ';
        // Links are tested first because isDir() follows them, and a link to a folder would
        // otherwise be recorded as a folder.
        if (info.isSymLink()) {
            description += "link " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isDir()) {
            description += "folder";
        } else {
            QFile file(path);
            // A file that cannot be opened gets its own word, so lost read access is not mistaken
            // for an empty file.
            description += file.open(QIODevice::ReadOnly) ? "file " + file.readAll() : "unreadable";
        }
        // Relative paths make snapshots of two different folders comparable, which
        // keepsTheOldCopyWhenItCannotBePutBack() needs after the installation has moved. The map
        // sorts its keys, so the order of the directory walk does not matter.
        entries.insert(QDir(folder).relativeFilePath(path), description);
    }
    return entries;
}

// Gives an empty array for a missing file as well as for an empty one. Callers compare with
// constants that are not empty, so a missing file still fails the check.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives results a readable form for QCOMPARE. An Error converts to Result, so tests pass expected
// errors straight in, and Error::NotNewer becomes "NotNewer". A fallback includes its path, which
// then shows up in a failure message.
QString describe(const Result &result)
{
    if (std::holds_alternative<UpdateInstaller::Installed>(result))
        return QStringLiteral("installed");
    if (const auto *fallback = std::get_if<UpdateInstaller::InstallFallback>(&result))
        return QStringLiteral("fallback ") + fallback->newApp;
    return QString::fromLatin1(QMetaEnum::fromType<Error>().valueToKey(int(std::get<Error>(result))));
}

} // namespace

class TestUpdateInstaller : public QObject {
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    KeyPair m_keys;
    KeyPair m_otherKeys;
    QByteArray m_savedTemp;

    // Held by pointer so that init() can make a new folder for each row and cleanup() can delete
    // it by resetting.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_apps;
    QString m_target;
    QString m_temp;

    // Guards m_relaunched between the relaunch callback and relaunched().
    std::mutex m_mutex;
    QStringList m_relaunched; // written off the main thread
    int m_quits = 0;
    // The value of m_quits at the moment finished arrived, which lets a test tell a quit before
    // the report from one after it. It has a meaning only once run() has seen a report.
    int m_quitsWhenFinished = 0;
    int m_finishes = 0;

    // Starts from the standard options and replaces the key, the version, two size limits and the
    // callbacks that would affect the real session. Tests that need a failing step change the
    // returned copy before they build the installer.
    UpdateInstallerOptions options()
    {
        auto options = UpdateInstallerOptions::standard();
        options.publicKey = m_keys.publicKey;
        options.currentVersion = QStringLiteral("1.0.0");
        // The two caps are far enough apart to be tested separately: 100 KiB of zeros pass the 64
        // KiB entry cap but fit within a 256 KiB download, while 300 KiB of noise do not fit.
        options.maxDownloadSize = 256 * 1024;
        options.limits.maxEntrySize = 64 * 1024;
        // Returning true reports that the program started; reportsANewVersionThatWouldNotStart()
        // puts in a callback that returns false. The lock is needed because this may run on
        // another thread.
        options.relaunch = [this](const QString &program) {
            const std::lock_guard lock(m_mutex);
            m_relaunched.append(program);
            return true;
        };
        options.quit = [this] { ++m_quits; };
        return options;
    }

    // Hands out a copy made under the lock, so the caller can compare it without holding the
    // mutex.
    QStringList relaunched()
    {
        const std::lock_guard lock(m_mutex);
        return m_relaunched;
    }

    // Offers version 1.1 whatever the path, which matches the version file that program() writes
    // by default.
    UpdateAsset asset(const QString &path = archivePath) const { return {QStringLiteral("1.1"), m_server.url(path)}; }

    void offer(const QByteArray &archive, const QByteArray &signature)
    {
        m_server.setResponse(archivePath, {200, archive, {}});
        m_server.setResponse(archivePath + QStringLiteral(".sig"), {200, signature, {}});
    }

    // The signature covers the finished zip as a whole, so an archive changed after this call
    // needs to be signed and offered again.
    void offerSigned(const QByteArray &archive) { offer(archive, sign(archive, m_keys.secretKey)); }

    // Runs one install to its end; absent when it never finished.
    std::optional<Result> run(UpdateInstaller &installer, const UpdateAsset &asset, const QString &target,
                              bool *finishedDuringCall = nullptr)
    {
        // Ties the connection to this call. When run() returns, context is destroyed and the slot
        // goes with it; otherwise a late report would write to a local variable that no longer
        // exists.
        QObject context;
        std::optional<Result> result;
        connect(&installer, &UpdateInstaller::finished, &context, [&](const Result &end) {
            result = end;
            ++m_finishes;
            m_quitsWhenFinished = m_quits;
        });
        installer.install(asset, target);
        // Read before the event loop gets to run, so true means that finished was emitted from
        // inside install().
        if (finishedDuringCall)
            *finishedDuringCall = result.has_value();
        // A second request while the first runs is ignored.
        installer.install(asset, target);
        // Runs the event loop for up to 30 seconds. On a timeout the caller gets an empty optional
        // and its QVERIFY(result) fails, instead of the whole test hanging.
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 30000))
            return std::nullopt;
        // Long enough for a second report to show up.
        QTest::qWait(20);
        return result;
    }

    // The installed copy: a folder of the installed layout, with one file the new version does not have.
    void makeInstallation(const QString &folder)
    {
        // A failing QVERIFY leaves only this helper, but the failure is recorded, and as init() is
        // the caller, QtTest then skips the test function.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/share/applications")));
        QFile executable(folder + QStringLiteral("/bin/quillory"));
        QVERIFY(executable.open(QIODevice::WriteOnly));
        executable.write(oldProgram);
        executable.close();
        // A newly written file is not executable, so the owner's execute bit is set by hand to
        // make the installation look like a real one.
        QVERIFY(executable.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // This file and the next are flushed and closed by their destructors on return, so nothing
        // inside the helper may read them back.
        QFile entry(folder + QStringLiteral("/share/applications/quillory.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(desktopEntry);
        // Tells a replaced folder from a merged one: if the new files were merely copied over the
        // old ones, this file would still be there and checkNewVersionAt() would fail.
        QFile extra(folder + QStringLiteral("/share/only-in-1.0.txt"));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.write("old");
    }

    // Serves for any folder that should hold the new program, be it the target after a swap or the
    // unpacked copy that a fallback points to.
    void checkNewVersionAt(const QString &folder)
    {
        QCOMPARE(contents(folder + QStringLiteral("/bin/quillory")), newProgram);
        // The execute permission stored in the archive has to survive unpacking, or the new
        // version could not be started.
        QVERIFY(QFileInfo(folder + QStringLiteral("/bin/quillory")).isExecutable());
        QCOMPARE(contents(folder + QStringLiteral("/share/applications/quillory.desktop")), desktopEntry);
        QVERIFY(!QFile::exists(folder + QStringLiteral("/share/only-in-1.0.txt")));
    }

    // Finds staging folders by prefix, so the pattern must keep to the name the installer gives
    // them. Tests look below m_apps when the installation can be replaced and below m_temp for the
    // fallback.
    QStringList stagingFolders(const QString &parent) const
    {
        return QDir(parent).entryList({QStringLiteral("quillory-update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
        // failure, so both 0 and 1 pass. It comes before the keys are made.
        QVERIFY(sodium_init() >= 0);
        m_keys = makeKeyPair();
        m_otherKeys = makeKeyPair();
        // Data functions build addresses from m_server.url(), so the server has to listen before
        // the first of them runs.
        QVERIFY(m_server.listen());
        m_savedTemp = qgetenv("TMPDIR");
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_apps = m_root->filePath(QStringLiteral("apps"));
        m_target = m_apps + QStringLiteral("/Quillory");
        m_temp = m_root->filePath(QStringLiteral("tmp"));
        // The folder has to exist before TMPDIR names it, since the fallback creates its staging
        // folder inside.
        QVERIFY(QDir().mkpath(m_temp));
        // The fallback stages in the temporary folder; keep that inside the test's own folder.
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        makeInstallation(m_target);
        // refusesBeforeDownloading() expects an empty list of requests, so nothing may carry over
        // from an earlier row.
        m_server.clear();
        m_relaunched.clear();
        m_quits = 0;
        m_finishes = 0;
    }

    void cleanup()
    {
        // One row takes write permission away from m_apps. It has to be back before m_root is
        // reset, because entries cannot be deleted from a folder that is not writable.
        QFile::setPermissions(m_apps, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Null means that TMPDIR was not set at the start, and it is then removed again instead of
        // being left as an empty string.
        if (m_savedTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTemp);
        m_root.reset();
        // Checked last, so a failure here cannot skip the restoring above. One report at most is
        // allowed, and zero is right for tests that run no install.
        QVERIFY(m_finishes <= 1);
    }

    void installsInPlaceAndRelaunches_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("direct address") << archivePath;
        QTest::newRow("redirected on this computer") << QStringLiteral("/latest.zip");
    }

    void installsInPlaceAndRelaunches()
    {
        QFETCH(QString, path);
        offerSigned(program().bytes());
        m_server.setResponse(QStringLiteral("/latest.zip"), {302, {}, {{"Location", archivePath.toLatin1()}}});
        // /latest.zip has its signature beside it at /latest.zip.sig, so that address gets a
        // redirect of its own to the real one.
        m_server.setResponse(QStringLiteral("/latest.zip.sig"),
                             {302, {}, {{"Location", (archivePath + QStringLiteral(".sig")).toLatin1()}}});

        UpdateInstaller installer(options());
        const auto result = run(installer, asset(path), m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), QStringLiteral("installed"));
        QCOMPARE(m_finishes, 1);
        // The quit is asked for before the result is reported.
        QCOMPARE(m_quitsWhenFinished, 1);

        checkNewVersionAt(m_target);
        // The path must lie in the target, not in the staging folder, which is gone by the time
        // the test looks.
        QCOMPARE(relaunched(), QStringList{m_target + QStringLiteral("/bin/quillory")});
        QCOMPARE(m_quits, 1);
        // The staging folder and the old copy inside it are gone.
        QCOMPARE(QDir(m_apps).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Quillory"});
        QVERIFY(QDir(m_temp).isEmpty());
    }

    void refusesBeforeDownloading_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("withKey");
        QTest::addColumn<Error>("expected");

        const QString server = m_server.url(QString()).toString();
        // An address that really serves a valid update, so in the version and key rows nothing but
        // the value under test can stop the install.
        const QString good = server + archivePath;
        QTest::newRow("same version") << "1.0.0" << good << true << Error::NotNewer;
        // Versions compare by their numbers and not as text: 1.0 equals the installed 1.0.0, with
        // the absent third part counting as zero.
        QTest::newRow("same version, shorter") << "1.0" << good << true << Error::NotNewer;
        QTest::newRow("older version") << "0.9.12" << good << true << Error::NotNewer;
        QTest::newRow("not a version") << "latest" << good << true << Error::NotNewer;
        // Would count as newer if the suffix were dropped, so the row shows that such a version is
        // refused as a whole.
        QTest::newRow("version with a suffix") << "1.1-beta" << good << true << Error::NotNewer;
        QTest::newRow("plain HTTP elsewhere")
            << "1.1"
            << "http://example.com/Quillory-1.1.zip" << true << Error::InsecureAddress;
        QTest::newRow("plain HTTP by name")
            << "1.1" << QString(good).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")) << true
            << Error::InsecureAddress;
        QTest::newRow("local file") << "1.1"
                                    << "file:///tmp/Quillory-1.1.zip" << true << Error::InsecureAddress;
        // The host is the accepted one here, so the refusal must come from the scheme.
        QTest::newRow("FTP") << "1.1"
                             << "ftp://127.0.0.1/Quillory-1.1.zip" << true << Error::InsecureAddress;
        QTest::newRow("no address") << "1.1" << QString() << true << Error::InsecureAddress;
        QTest::newRow("build without a key") << "1.1" << good << false << Error::NoUpdateKey;
    }

    void refusesBeforeDownloading()
    {
        QFETCH(QString, version);
        QFETCH(QString, address);
        QFETCH(bool, withKey);
        QFETCH(Error, expected);
        // A valid update is on offer, so an empty request list shows that the refusal came first
        // and not that there was nothing to fetch.
        offerSigned(program().bytes());
        const auto before = tree(m_root->path());

        auto settings = options();
        if (!withKey)
            settings.publicKey.reset();
        UpdateInstaller installer(settings);
        // Starts as true so that the check below fails unless run() really wrote to it.
        bool finishedDuringCall = true;
        const auto result = run(installer, {version, QUrl(address)}, m_target, &finishedDuringCall);
        QVERIFY(result);
        // Even a refusal that needs no network has to arrive after install() has returned, so
        // callers are not re-entered from their own call.
        QVERIFY(!finishedDuringCall);
        QCOMPARE(describe(*result), describe(expected));
        QCOMPARE(m_server.requests(), QStringList());
        QCOMPARE(tree(m_root->path()), before);
    }

    void failsAndLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<int>("archiveStatus");
        QTest::addColumn<int>("signatureStatus");
        QTest::addColumn<Error>("expected");

        const QByteArray good = program().bytes();
        const QByteArray goodSignature = sign(good, m_keys.secretKey);
        auto signedBy = [this](const QByteArray &archive) { return sign(archive, m_keys.secretKey); };
        QByteArray tampered = good;
        // Flips the lowest bit of the middle byte. The length stays the same, but the signature
        // made for the good archive no longer fits.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
        // The first entry climbs two levels above the unpacking folder. The second goes one level
        // down and four up, ending three levels above it, which catches a check that looks only at
        // how a path starts. From a folder inside a staging folder in m_apps, they would land in
        // m_apps and in the root, both covered by the snapshot.
        const QByteArray escaping = program()
                                        .add(QStringLiteral("../../escaped.txt"), "outside")
                                        .add(QStringLiteral("Quillory/../../../../escaped-too.txt"), "outside")
                                        .bytes();

        QTest::newRow("archive not found") << good << goodSignature << 404 << 200 << Error::CannotLoadFromNetwork;
        // HTTP does not class 304 as an error, yet it must not pass for a delivered archive.
        QTest::newRow("archive not modified") << good << goodSignature << 304 << 200 << Error::CannotLoadFromNetwork;
        QTest::newRow("server error") << good << goodSignature << 500 << 200 << Error::CannotLoadFromNetwork;
        // A missing signature counts as an invalid one, whereas a missing archive is a network
        // error.
        QTest::newRow("signature not found") << good << goodSignature << 200 << 404 << Error::InvalidSignature;
        QTest::newRow("signature by another key")
            << good << sign(good, m_otherKeys.secretKey) << 200 << 200 << Error::InvalidSignature;
        QTest::newRow("signature of another archive")
            << good << signedBy(program().add(QStringLiteral("Quillory/x"), "x").bytes()) << 200 << 200
            << Error::InvalidSignature;
        // One byte short of the 64 that a signature has; the next row is one byte over, and its
        // trailing newline must not be trimmed away.
        QTest::newRow("signature cut short") << good << goodSignature.left(63) << 200 << 200 << Error::InvalidSignature;
        QTest::newRow("signature too long") << good << goodSignature + '\n' << 200 << 200 << Error::InvalidSignature;
        QTest::newRow("tampered archive") << tampered << goodSignature << 200 << 200 << Error::InvalidSignature;
        // The signature is checked before a single entry is looked at.
        QTest::newRow("unsigned archive with parent entries")
            << escaping << goodSignature << 200 << 200 << Error::InvalidSignature;
        // From here on the signature matches the archive in each row, so the expected error has to
        // come from some other check.
        QTest::newRow("not an archive") << QByteArray("PK not really") << signedBy("PK not really") << 200 << 200
                                        << Error::DamagedArchive;
        QTest::newRow("parent entries") << escaping << signedBy(escaping) << 200 << 200 << Error::UnsafeArchive;
        const QByteArray linked =
            program()
                .add(QStringLiteral("Quillory/share/passwords"), "/etc/passwd", ZipFixtureWriter::symbolicLink)
                .bytes();
        QTest::newRow("link entry") << linked << signedBy(linked) << 200 << 200 << Error::UnsafeArchive;
        // 102400 bytes once unpacked, against an entry cap of 65536.
        const QByteArray inflating =
            program().add(QStringLiteral("Quillory/share/zeros"), QByteArray(100 * 1024, '\0')).bytes();
        QTest::newRow("entry past the cap") << inflating << signedBy(inflating) << 200 << 200 << Error::ArchiveTooLarge;
        // At least 307200 bytes to download, against a cap of 262144.
        const QByteArray heavy = program().add(QStringLiteral("Quillory/share/noise"), noise(300 * 1024)).bytes();
        QTest::newRow("download past the cap") << heavy << signedBy(heavy) << 200 << 200 << Error::ArchiveTooLarge;

        ZipFixtureWriter withoutExecutable;
        withoutExecutable.add(QStringLiteral("Quillory/share/applications/quillory.desktop"), desktopEntry);
        ZipFixtureWriter notRunnable;
        notRunnable.add(QStringLiteral("Quillory/bin/quillory"), newProgram, ZipFixtureWriter::regularFile);
        notRunnable.add(QStringLiteral("Quillory/share/applications/quillory.desktop"), desktopEntry);
        ZipFixtureWriter withoutDesktopEntry;
        withoutDesktopEntry.add(QStringLiteral("Quillory/bin/quillory"), newProgram, ZipFixtureWriter::executableFile);
        // Correctly signed archives whose contents are not the expected layout: a top folder named
        // Quillory holding a runnable bin/quillory and the desktop entry. In the last row the
        // right folder sits one level too deep.
        const QList<std::pair<const char *, QByteArray>> badLayouts = {
            {"no executable", withoutExecutable.bytes()},
            {"executable not runnable", notRunnable.bytes()},
            {"no desktop entry", withoutDesktopEntry.bytes()},
            {"program under another name", program(QStringLiteral("Tomekeeper")).bytes()},
            {"program in a subfolder", program(QStringLiteral("release/Quillory")).bytes()},
        };
        for (const auto &[name, archive] : badLayouts)
            QTest::newRow(name) << archive << signedBy(archive) << 200 << 200 << Error::CannotDecodeContentData;

        // An older signed release served under a newer offer.
        const QList<std::tuple<const char *, QByteArray, Error>> versions = {
            {"no version", "", Error::CannotDecodeContentData},
            {"version not a number", "1.1 beta\n", Error::CannotDecodeContentData},
            {"older release offered as new", "0.9\n", Error::VersionMismatch},
            {"another release than offered", "1.2\n", Error::VersionMismatch},
        };
        // asset() offers 1.1 for each of these. An empty file and "1.1 beta" cannot be read as a
        // version, while 0.9 and 1.2 can but differ from the offer, so a newer release is refused
        // just as an older one is.
        for (const auto &[name, version, error] : versions) {
            const QByteArray archive = program(QStringLiteral("Quillory"), version).bytes();
            QTest::newRow(name) << archive << signedBy(archive) << 200 << 200 << error;
        }
    }

    void failsAndLeavesEverythingAsItWas()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, signature);
        QFETCH(int, archiveStatus);
        QFETCH(int, signatureStatus);
        QFETCH(Error, expected);
        // Guards against a fixture writer that produced nothing, which would make rows fail for a
        // reason they do not test.
        QVERIFY(!archive.isEmpty());
        m_server.setResponse(archivePath, {archiveStatus, archive, {}});
        m_server.setResponse(archivePath + QStringLiteral(".sig"), {signatureStatus, signature, {}});
        const auto before = tree(m_root->path());

        UpdateInstaller installer(options());
        const auto result = run(installer, asset(), m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), describe(expected));
        // The installation is byte for byte what it was, nothing was written beside it or outside the
        // staging folder, and the staging folder is gone.
        QCOMPARE(tree(m_root->path()), before);
        QCOMPARE(relaunched(), QStringList());
        QCOMPARE(m_quits, 0);
    }

    void refusesRedirectsToPlainHttpElsewhere_data()
    {
        // One of the two downloads is redirected while the other stays good, so the rule has to
        // hold for each of them.
        QTest::addColumn<QString>("redirected");
        QTest::newRow("archive") << archivePath;
        QTest::newRow("signature") << archivePath + QStringLiteral(".sig");
    }

    void refusesRedirectsToPlainHttpElsewhere()
    {
        QFETCH(QString, redirected);
        offerSigned(program().bytes());
        m_server.setResponse(redirected, {302, {}, {{"Location", "http://192.0.2.1/Quillory-1.1.zip"}}});
        const auto before = tree(m_root->path());

        UpdateInstaller installer(options());
        const auto result = run(installer, asset(), m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), describe(Error::InsecureAddress));
        QCOMPARE(tree(m_root->path()), before);
    }

    void failsWhenTheServerIsGone()
    {
        // Listening without a port number lets the system pick a free one. Closing it again leaves
        // an address where a connection is refused quickly instead of running into a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl address(QStringLiteral("http://127.0.0.1:%1/Quillory-1.1.zip").arg(closed.serverPort()));
        closed.close();
        const auto before = tree(m_root->path());

        UpdateInstaller installer(options());
        const auto result = run(installer, {QStringLiteral("1.1"), address}, m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), describe(Error::CannotLoadFromNetwork));
        QCOMPARE(tree(m_root->path()), before);
    }

    void leavesTheNewVersionReadyWhenItCannotReplace_data()
    {
        QTest::addColumn<QString>("installation");
        QTest::addColumn<bool>("lockedAway");
        QTest::newRow("folder of another name") << QStringLiteral("local") << false;
        QTest::newRow("folder without the installed layout") << QStringLiteral("build") << false;
        QTest::newRow("folder the user may not change") << QStringLiteral("Quillory") << true;
    }

    void leavesTheNewVersionReadyWhenItCannotReplace()
    {
        QFETCH(QString, installation);
        QFETCH(bool, lockedAway);
        const QString target = m_apps + u'/' + installation;
        // Has the runnable program but no desktop entry, so the layout is incomplete. The real
        // installation stays beside it and is part of the snapshot.
        if (installation == QLatin1String("build")) {
            QVERIFY(QDir().mkpath(target + QStringLiteral("/bin")));
            QVERIFY(QFile::copy(m_target + QStringLiteral("/bin/quillory"), target + QStringLiteral("/bin/quillory")));
        } else if (target != m_target) {
            // Moves the whole installation, so its contents are right and only the folder's name
            // is not.
            QVERIFY(QDir().rename(m_target, target));
        }
        // Renaming a folder needs write permission on its parent, so for an ordinary user m_apps
        // is locked and not the installation itself.
        if (lockedAway) {
            // Root may write anywhere, so for root the folder belongs to someone else instead.
            if (::geteuid() == 0)
                QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
            else
                QVERIFY(QFile::setPermissions(m_apps, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // Confirms that the row really sets up a case for the fallback before the install is
        // tried.
        QVERIFY(!UpdateInstaller::canReplaceInPlace(target));
        offerSigned(program().bytes());
        // Covers m_apps alone, because this time a staging folder is meant to stay behind in
        // m_temp.
        const auto before = tree(m_apps);

        UpdateInstaller installer(options());
        const auto result = run(installer, asset(), target);
        QVERIFY(result);
        const auto *fallback = std::get_if<UpdateInstaller::InstallFallback>(&*result);
        QVERIFY2(fallback, qPrintable(describe(*result)));

        QCOMPARE(tree(m_apps), before);
        QCOMPARE(relaunched(), QStringList());
        QCOMPARE(m_quits, 0);
        const QStringList staging = stagingFolders(m_temp);
        QCOMPARE(staging.size(), 1);
        const QString stagingPath = m_temp + u'/' + staging.first();
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(stagingPath).constData(), &status), 0);
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type. Exactly 0700 means that only the owner can enter the folder where the new program
        // waits.
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
        // The added slash keeps a sibling folder whose name merely begins the same way from
        // matching.
        QVERIFY(fallback->newApp.startsWith(stagingPath + u'/'));
        QCOMPARE(QFileInfo(fallback->newApp).fileName(), QStringLiteral("Quillory"));
        checkNewVersionAt(fallback->newApp);
        // Only the program is kept, not the archive it came in.
        QCOMPARE(QDir(stagingPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"unpacked"});
    }

    void failedSwapPutsTheInstallationBack_data()
    {
        QTest::addColumn<QList<int>>("failingMoves");
        QTest::addColumn<Error>("expected");
        // The numbers count calls of the move callback: the first moves the installation aside,
        // the second brings the new version in, and a third puts the old copy back when the second
        // has failed.
        QTest::newRow("moving the installation aside") << QList<int>{1} << Error::CannotMoveAside;
        QTest::newRow("moving the new version in") << QList<int>{2} << Error::CannotMoveIntoPlace;
    }

    void failedSwapPutsTheInstallationBack()
    {
        QFETCH(QList<int>, failingMoves);
        QFETCH(Error, expected);
        offerSigned(program().bytes());
        const auto before = tree(m_root->path());

        auto settings = options();
        // Copies of the callback share one count through the pointer, as an atomic itself cannot
        // be copied. Being atomic, it stays correct whichever thread does the moving.
        auto moves = std::make_shared<std::atomic<int>>(0);
        settings.move = [moves, failingMoves](const QString &from, const QString &to) {
            // The count goes up before the decision, so failed calls are counted too. With {2},
            // call 1 renames, call 2 returns false without touching the disk, and call 3 renames
            // the installation back.
            return !failingMoves.contains(++*moves) && QDir().rename(from, to);
        };
        UpdateInstaller installer(settings);
        const auto result = run(installer, asset(), m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), describe(expected));
        QCOMPARE(tree(m_root->path()), before);
        QCOMPARE(relaunched(), QStringList());
        QCOMPARE(m_quits, 0);
    }

    void keepsTheOldCopyWhenItCannotBePutBack()
    {
        offerSigned(program().bytes());
        const auto installed = tree(m_target);

        auto settings = options();
        auto moves = std::make_shared<std::atomic<int>>(0);
        settings.move = [moves](const QString &from, const QString &to) {
            // Only the first call succeeds: the installation is moved aside, then neither the new
            // version can go in nor the old one back.
            return ++*moves == 1 && QDir().rename(from, to);
        };
        UpdateInstaller installer(settings);
        const auto result = run(installer, asset(), m_target);
        QVERIFY(result);
        QCOMPARE(describe(*result), describe(Error::CannotRestore));
        // The staging folder has to outlive this failure, because it now holds the only copy of
        // the installation.
        const QStringList staging = stagingFolders(m_apps);
        QCOMPARE(staging.size(), 1);
        const QStringList old = QDir(m_apps + u'/' + staging.first())
                                    .entryList({QStringLiteral("quillory-old-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(old.size(), 1);
        QCOMPARE(tree(m_apps + u'/' + staging.first() + u'/' + old.first()), installed);
    }

    void reportsANewVersionThatWouldNotStart()
    {
        offerSigned(program().bytes());
        auto settings = options();
        settings.relaunch = [](const QString &) { return false; };
        UpdateInstaller installer(settings);
        const auto result = run(installer, asset(), m_target);
        QVERIFY(result);
        // Starting the program comes after the swap, so this error leaves the new version in the
        // target instead of undoing the move.
        QCOMPARE(describe(*result), describe(Error::CannotRelaunch));
        checkNewVersionAt(m_target);
        // With no new program running, the current one must not be told to quit.
        QCOMPARE(m_quits, 0);
        // The old copy stays, so the user still has one that ran.
        QCOMPARE(stagingFolders(m_apps).size(), 1);
    }

    void signatureAddressSitsBesideTheArchive_data()
    {
        QTest::addColumn<QUrl>("archive");
        QTest::addColumn<QUrl>("signature");
        QTest::newRow("plain") << QUrl("https://example.com/a/Quillory-1.1.zip")
                               << QUrl("https://example.com/a/Quillory-1.1.zip.sig");
        // The suffix belongs to the path. Appended to the whole address it would end up in the
        // query, as channel=stable.sig.
        QTest::newRow("with a query") << QUrl("https://example.com/Quillory.zip?channel=stable")
                                      << QUrl("https://example.com/Quillory.zip.sig?channel=stable");
        // The escape must come through unchanged, neither decoded to a space nor escaped again as
        // %2520.
        QTest::newRow("escaped path") << QUrl("https://example.com/Quillory%201.1.zip")
                                      << QUrl("https://example.com/Quillory%201.1.zip.sig");
    }

    void signatureAddressSitsBesideTheArchive()
    {
        QFETCH(QUrl, archive);
        QFETCH(QUrl, signature);
        QCOMPARE(UpdateInstaller::signatureURL(archive), signature);
    }
};

// The network and the waiting need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "tst_updateinstaller.moc"
