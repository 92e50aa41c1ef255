/*
 * Downloads an update archive and its signature, checks both and swaps the new program in for the
 * installed one. install vets the offer, makes a staging folder and starts the archive download;
 * the signature follows, both on the event loop. installDownloaded then verifies, unpacks and
 * moves folders on a worker thread, working from a copied Job, and the m_work watcher brings its
 * result back. Earlier failures go through fail or finishLater, so finished is emitted only after
 * install has returned. m_running admits one install at a time.
 */
#include "services/updates/updateinstaller.h"

#include "buildconfig.h"
#include "platform/desktop/applicationbundle.h"
#include "platform/files/signatureverifier.h"
#include "store/uuidtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QScopeGuard>
#include <QtConcurrentRun>
#include <QTimer>
#include <QUuid>
#include <QVersionNumber>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tomekeeper {

namespace {

constexpr int transferTimeoutMs = 60000;
constexpr auto archiveName = "Quillory.zip";
constexpr auto unpackedFolderName = "unpacked";

QString child(const QString &folder, const char *name)
{
    return folder + u'/' + QLatin1String(name);
}

QString uniqueName(const char *prefix)
{
    return QLatin1String(prefix) + uuidText(QUuid::createUuid());
}

bool isNewer(const QString &offered, const QString &current)
{
    // fromString stops at the first character it can't use, so the whole text must have been
    // consumed: "1.2-beta" stops at 3 of 8 characters and is refused.
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(offered, &end);
    if (version.isNull() || end != offered.size())
        return false;
    // 1.1 and 1.1.0 are the same version.
    return version.normalized() > QVersionNumber::fromString(current).normalized();
}

bool isPlainFile(const QString &path)
{
    // isFile follows links, so a link to a regular file would pass without the first test.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

bool hasProgramLayout(const QString &folder)
{
    const QString executable = child(folder, UpdateInstaller::executablePath);
    return isPlainFile(executable) && QFileInfo(executable).isExecutable() &&
           isPlainFile(child(folder, UpdateInstaller::desktopEntryPath));
}

// The version an unpacked program carries; absent when the file is not a short version text.
std::optional<QVersionNumber> packagedVersion(const QString &folder)
{
    const QString path = child(folder, UpdateInstaller::versionFilePath);
    QFile file(path);
    // The link test comes before opening, so a linked file is not followed, and the size limit
    // keeps a large file from being read into memory.
    if (!isPlainFile(path) || !file.open(QIODevice::ReadOnly) || file.size() > 64)
        return std::nullopt;
    const QString text = QString::fromLatin1(file.readAll()).trimmed();
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    if (version.isNull() || end != text.size())
        return std::nullopt;
    // Trailing zeros are dropped, 2.1.0 becoming 2.1, so callers must normalize whatever they
    // compare this with.
    return version.normalized();
}

UpdateInstaller::Error archiveError(ZipArchive::Error error)
{
    switch (error) {
    case ZipArchive::Error::UnsafePath:
        return UpdateInstaller::Error::UnsafeArchive;
    case ZipArchive::Error::TooLarge:
    case ZipArchive::Error::TooManyEntries:
        return UpdateInstaller::Error::ArchiveTooLarge;
    case ZipArchive::Error::CannotWrite:
        return UpdateInstaller::Error::CannotWriteToFile;
    // These share the general answer below: the archive can't be used, whatever the exact cause.
    case ZipArchive::Error::None:
    case ZipArchive::Error::NotAnArchive:
    case ZipArchive::Error::NoSuchEntry:
    case ZipArchive::Error::Damaged:
        break;
    }
    return UpdateInstaller::Error::DamagedArchive;
}

// Everything the off-thread part needs, copied, so it never touches the installer object.
struct Job {
    QString archive;
    QByteArray signature;
    QByteArray publicKey;
    QString staging;
    QString target;
    QString offeredVersion;
    QString currentVersion;
    bool replaceInPlace = false;
    ZipArchiveLimits limits;
    // Both functions are called on the worker thread, so replacements passed in the options must
    // not touch objects that belong to the main thread.
    std::function<bool(const QString &, const QString &)> move;
    std::function<bool(const QString &)> relaunch;
};

// Verifies, unpacks, checks and swaps. The staging folder goes once the install ends, unless it holds what
// the user still needs: the new program after the fallback, or the old one when it is no longer in place.
UpdateInstaller::Result installDownloaded(const Job &job)
{
    bool keepStaging = false;
    const auto cleanUp = qScopeGuard([&] {
        if (!keepStaging)
            QDir(job.staging).removeRecursively();
    });

    // The signature is checked over the whole file before ZipArchive parses any of it.
    if (!SignatureVerifier::verifyFile(job.archive, job.signature, job.publicKey))
        return UpdateInstaller::Error::InvalidSignature;

    const QString unpacked = child(job.staging, unpackedFolderName);
    {
        // The inner block ends the life of the archive object before its file is removed below.
        ZipArchive::Error error = ZipArchive::Error::None;
        const auto archive = ZipArchive::open(job.archive, &error, job.limits);
        if (!archive)
            return archiveError(error);
        if (!QDir().mkdir(unpacked))
            return UpdateInstaller::Error::CannotWriteToFile;
        error = archive->extractAll(unpacked);
        if (error != ZipArchive::Error::None)
            return archiveError(error);
    }
    // After a fallback the staging folder stays with the user, and this leaves only the unpacked
    // program in it.
    QFile::remove(job.archive);

    const QString newApp = child(unpacked, UpdateInstaller::installFolderName);
    if (!hasProgramLayout(newApp))
        return UpdateInstaller::Error::CannotDecodeContentData;
    const std::optional<QVersionNumber> packaged = packagedVersion(newApp);
    if (!packaged)
        return UpdateInstaller::Error::CannotDecodeContentData;
    // Ties the content to the offer: a correctly signed archive of another version is refused.
    // Both sides are normalized, so an offer of 2.1.0 matches a packaged 2.1.
    if (*packaged != QVersionNumber::fromString(job.offeredVersion).normalized())
        return UpdateInstaller::Error::VersionMismatch;
    if (!isNewer(packaged->toString(), job.currentVersion))
        return UpdateInstaller::Error::NotNewer;

    // Up to here the installed copy has not been touched; the fallback leaves it so and hands over
    // the path of the new program.
    if (!job.replaceInPlace) {
        keepStaging = true;
        return UpdateInstaller::InstallFallback{newApp};
    }

    // The old copy goes into the staging folder, so after a successful install the clean-up above
    // deletes it together with that folder.
    const QString aside = job.staging + u'/' + uniqueName("quillory-old-");
    if (!job.move(job.target, aside))
        return UpdateInstaller::Error::CannotMoveAside;
    // From the first move until this one succeeds there is no program at the target, so a failure
    // here first tries to move the old copy back.
    if (!job.move(newApp, job.target)) {
        if (job.move(aside, job.target))
            return UpdateInstaller::Error::CannotMoveIntoPlace;
        // The staging folder now holds the user's old program, and removing it would leave no
        // installed copy at all.
        keepStaging = true;
        return UpdateInstaller::Error::CannotRestore;
    }
    // The new version is already in place, so a failed start does not undo the swap; the old copy
    // is kept in the staging folder.
    if (!job.relaunch(child(job.target, UpdateInstaller::executablePath))) {
        keepStaging = true;
        return UpdateInstaller::Error::CannotRelaunch;
    }
    return UpdateInstaller::Installed{};
}

} // namespace

UpdateInstallerOptions UpdateInstallerOptions::standard()
{
    UpdateInstallerOptions options;
    options.publicKey = UpdateInstaller::builtInPublicKey();
    options.currentVersion = ApplicationBundle::version();
    options.move = [](const QString &from, const QString &to) { return QDir().rename(from, to); };
    // A detached process goes on running after this one quits.
    options.relaunch = [](const QString &program) { return QProcess::startDetached(program, {}); };
    options.quit = [] { QCoreApplication::quit(); };
    return options;
}

QString UpdateInstaller::message(Error error)
{
    switch (error) {
    case Error::NoUpdateKey:
        return QStringLiteral("This copy of Quillory has no key to check updates with, so it installs none.");
    case Error::NotNewer:
        return QStringLiteral("The update is not newer than the version you have.");
    case Error::InsecureAddress:
        return QStringLiteral("The update is not offered over a secure connection.");
    case Error::CannotLoadFromNetwork:
        return QStringLiteral("The update could not be downloaded.");
    case Error::CannotWriteToFile:
        return QStringLiteral("The update could not be saved on this computer.");
    case Error::InvalidSignature:
        return QStringLiteral("The update is not signed by the makers of Quillory.");
    case Error::DamagedArchive:
        return QStringLiteral("The update archive is damaged.");
    case Error::UnsafeArchive:
        return QStringLiteral("The update archive holds links or paths outside its folder.");
    case Error::ArchiveTooLarge:
        return QStringLiteral("The update archive is larger than an update can be.");
    case Error::CannotDecodeContentData:
        return QStringLiteral("The update archive does not hold the Quillory program.");
    case Error::VersionMismatch:
        return QStringLiteral("The downloaded update is not the version that was offered.");
    case Error::CannotMoveAside:
        return QStringLiteral("The installed copy of Quillory could not be moved aside. Nothing was changed.");
    case Error::CannotMoveIntoPlace:
        return QStringLiteral("The new version could not be put in place. The installed copy was kept.");
    case Error::CannotRestore:
        // The prefix named here must stay the one install gives the staging folder, or the user is
        // sent to look for the wrong name.
        return QStringLiteral("The new version could not be put in place, and the installed copy could not be put "
                              "back. It is in the folder beside it whose name starts with “quillory-update-”.");
    case Error::CannotRelaunch:
        return QStringLiteral("The new version is installed but could not be started. Open Quillory again.");
    }
    return QString();
}

std::optional<QByteArray> UpdateInstaller::builtInPublicKey()
{
    // Without a key, install ends with NoUpdateKey before it makes a folder or a request.
    return SignatureVerifier::parsePublicKey(buildconfig::updatePublicKey);
}

QString UpdateInstaller::runningInstallation()
{
    // The installation is the folder above the one that holds the executable: /opt/app/bin gives
    // /opt/app.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QUrl UpdateInstaller::signatureURL(const QUrl &archiveURL)
{
    QUrl url = archiveURL;
    // Only the path gets the suffix, so a query is kept: /a.zip?x=1 becomes /a.zip.sig?x=1.
    url.setPath(archiveURL.path() + QStringLiteral(".sig"));
    return url;
}

bool UpdateInstaller::isAllowedAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // A name such as "localhost" could resolve anywhere; only a literal loopback address is trusted.
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

bool UpdateInstaller::canReplaceInPlace(const QString &target)
{
    // The folder name keeps a shared prefix such as /usr/local or ~/.local from ever being moved.
    const QFileInfo info(target);
    if (info.isSymLink() || !info.isDir() || info.fileName() != QLatin1String(installFolderName) ||
        !hasProgramLayout(target))
        return false;
    // The canonical path also reveals a target that reaches /usr through a link in one of its
    // parent folders.
    const QString canonical = info.canonicalFilePath();
    if (canonical == QLatin1String("/usr") || canonical.startsWith(QLatin1String("/usr/")))
        return false;
#ifdef Q_OS_UNIX
    // Write access through a group is not enough: the folder must belong to the user running the
    // program.
    if (info.ownerId() != ::geteuid())
        return false;
#endif
    // Moving a folder to another parent rewrites its "..", so the folder itself must be writable too.
    return info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

UpdateInstaller::UpdateInstaller(UpdateInstallerOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    connect(&m_work, &QFutureWatcher<Result>::finished, this, [this] {
        const Result result = m_work.result();
        // With the standard options, quit asks the event loop to end and returns, so finish still
        // tells listeners of the success.
        if (std::holds_alternative<Installed>(result))
            m_options.quit();
        finish(result);
    });
}

UpdateInstaller::~UpdateInstaller()
{
    if (m_reply) {
        // abort emits finished at once, which would run the download handlers on an object being
        // destroyed, so they are disconnected first.
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // The swap must not be cut off half-way.
    m_work.waitForFinished();
}

void UpdateInstaller::install(const UpdateAsset &asset, const QString &target)
{
    // A call during a running install is dropped without a finished signal of its own.
    if (m_running)
        return;
    m_running = true;
    m_target = QDir::cleanPath(target);
    m_offeredVersion = asset.version;
    // Cleared so that an early failure can't act on the last run's folder, and because the
    // signature is built up by appending.
    m_staging.clear();
    m_archive.reset();
    m_signature.clear();

    // The checks on key, version and address come before anything is written or requested.
    if (!m_options.publicKey)
        return finishLater(Error::NoUpdateKey);
    if (!isNewer(asset.version, m_options.currentVersion))
        return finishLater(Error::NotNewer);
    if (!isAllowedAddress(asset.downloadURL))
        return finishLater(Error::InsecureAddress);

    // Staging beside the installation keeps the swap to renames within one file system; an update that
    // will be left for the user goes to the temporary folder instead.
    m_replaceInPlace = canReplaceInPlace(m_target);
    const QString parent = m_replaceInPlace ? QFileInfo(m_target).absolutePath() : QDir::tempPath();
    const QString staging = parent + u'/' + uniqueName("quillory-update-");
    // mkdir fails when the folder exists, so the staging folder is a new one, open to its owner
    // only.
    if (!QDir().mkdir(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return finishLater(Error::CannotWriteToFile);
    // Set only once the folder exists; from here on errors go through fail, which removes it.
    m_staging = staging;
    m_archive = std::make_unique<QFile>(child(staging, archiveName));
    if (!m_archive->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(Error::CannotWriteToFile);

    m_signatureURL = signatureURL(asset.downloadURL);
    // The sink keeps a bare pointer, so m_archive must stay alive until this download is done.
    QFile *archive = m_archive.get();
    fetch(
        asset.downloadURL, m_options.maxDownloadSize,
        [archive](const QByteArray &chunk) { return archive->write(chunk) == chunk.size(); },
        [this](const Download &download) { archiveDownloaded(download); });
}

// Streams the body of one request into sink and calls done when the reply finishes. The handlers
// share one Download record; its refusal holds the installer's own reason for stopping, which the
// network error of an aborted reply would not tell.
void UpdateInstaller::fetch(const QUrl &url, qint64 maxSize, std::function<bool(const QByteArray &)> sink,
                            std::function<void(const Download &)> done)
{
    QNetworkRequest request(url);
    // Every hop of a redirect must meet the same rule as the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The limit is on silence, not on total time: the transfer is aborted after 60 seconds without
    // any bytes, while a slow but steady one goes on.
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    auto download = std::make_shared<Download>();

    connect(reply, &QNetworkReply::redirected, this, [reply, download](const QUrl &to) {
        if (isAllowedAddress(to)) {
            emit reply->redirectAllowed();
            return;
        }
        // The reason must be set before abort, which emits finished at once and so runs done with
        // this record.
        download->refusal = Error::InsecureAddress;
        reply->abort();
    });
    auto consume = [reply, download, maxSize, sink] {
        // abort closes the reply and leads back here through the finished handler, when there is
        // nothing more to read.
        if (download->refusal || !reply->isOpen())
            return;
        const QByteArray chunk = reply->readAll();
        // The body of an error page is of no use.
        if (chunk.isEmpty() || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        download->received += chunk.size();
        // The limit itself is allowed. With a maxSize of 100, chunks of 60 and 40 pass, and one
        // more byte makes 101 and is refused before it reaches the sink.
        if (download->received > maxSize)
            download->refusal = Error::ArchiveTooLarge;
        else if (!sink(chunk))
            download->refusal = Error::CannotWriteToFile;
        if (download->refusal)
            reply->abort();
    };
    connect(reply, &QNetworkReply::readyRead, this, consume);
    connect(reply, &QNetworkReply::finished, this, [this, reply, download, done, consume] {
        // Takes what is still buffered when the reply ends, before done judges the download.
        consume();
        reply->deleteLater();
        // Cleared before done runs, because done may start the next fetch, which sets m_reply
        // again.
        if (m_reply == reply)
            m_reply = nullptr;
        // Stays 0 when no HTTP answer arrived at all.
        download->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        download->complete = reply->error() == QNetworkReply::NoError;
        done(*download);
    });
}

void UpdateInstaller::archiveDownloaded(const Download &download)
{
    // The refusal comes first: an aborted reply is also incomplete, and would otherwise be
    // reported as a network failure.
    if (download.refusal)
        return fail(*download.refusal);
    if (download.status != 200 || !download.complete)
        return fail(Error::CannotLoadFromNetwork);
    // The file buffers its writes, so a full disk may show only here.
    if (!m_archive->flush())
        return fail(Error::CannotWriteToFile);
    m_archive->close();

    // The size limit is the exact length of a signature, so a longer body ends as a refusal.
    fetch(
        m_signatureURL, SignatureVerifier::signatureSize,
        [this](const QByteArray &chunk) {
            m_signature += chunk;
            return true;
        },
        [this](const Download &signature) { signatureDownloaded(signature); });
}

void UpdateInstaller::signatureDownloaded(const Download &download)
{
    // A server that answers but has no signature, or a longer one, offers an unsigned update.
    if (download.refusal)
        return fail(*download.refusal == Error::ArchiveTooLarge ? Error::InvalidSignature : *download.refusal);
    // A 404 means the update is unsigned, while status 0 means that no answer came and falls
    // through to the network error below.
    if (download.status != 0 && download.status != 200)
        return fail(Error::InvalidSignature);
    if (!download.complete)
        return fail(Error::CannotLoadFromNetwork);

    Job job{
        .archive = m_archive->fileName(),
        .signature = m_signature,
        .publicKey = *m_options.publicKey,
        .staging = m_staging,
        .target = m_target,
        .offeredVersion = m_offeredVersion,
        .currentVersion = m_options.currentVersion,
        .replaceInPlace = m_replaceInPlace,
        .limits = m_options.limits,
        .move = m_options.move,
        .relaunch = m_options.relaunch,
    };
    m_work.setFuture(QtConcurrent::run([job = std::move(job)] { return installDownloaded(job); }));
}

void UpdateInstaller::finishLater(Result result)
{
    // The result arrives from the event loop, so install returns before finished is emitted. The
    // timer is bound to this object and is dropped if the installer is destroyed first.
    QTimer::singleShot(0, this, [this, result] { finish(result); });
}

void UpdateInstaller::fail(Error error)
{
    // The archive file is closed before its folder is removed. This is for failures before the
    // worker starts; installDownloaded clears the staging folder itself.
    m_archive.reset();
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
    finishLater(error);
}

void UpdateInstaller::finish(const Result &result)
{
    // Lowered before the signal, so a listener may start another install from its slot.
    m_running = false;
    m_archive.reset();
    emit finished(result);
}

} // namespace tomekeeper
