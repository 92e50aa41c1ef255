#pragma once

#include "platform/files/ziparchive.h"
#include "services/updates/updateasset.h"

#include <QByteArray>
#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;

namespace tomekeeper {

// What an installer works with. standard() gives the running program's; tests replace the key, the version,
// the caps and the three steps with side effects.
struct UpdateInstallerOptions {
    static UpdateInstallerOptions standard();

    // The raw 32-byte key archives must be signed with; absent when the build has none, which accepts no update.
    std::optional<QByteArray> publicKey;
    QString currentVersion;
    qint64 maxDownloadSize = qint64(1) << 30;
    ZipArchiveLimits limits;
    // Renames a file or folder; called off the main thread for the swap.
    std::function<bool(const QString &from, const QString &to)> move;
    // Starts the installed program; called off the main thread once the swap is done.
    std::function<bool(const QString &program)> relaunch;
    // Asks the application to quit; called on the main thread.
    std::function<void()> quit;
};

// Installs an update over the running installation: downloads the archive and its detached signature,
// checks the signature against the built-in key before anything is unpacked, unpacks into a private staging
// folder, checks the layout, swaps the folders by renames, starts the new copy and quits. Where the
// installation cannot be replaced in place, the verified program is left in the staging folder for the user.
class UpdateInstaller : public QObject {
    Q_OBJECT

public:
    enum class Error {
        NoUpdateKey,
        NotNewer,
        InsecureAddress,
        CannotLoadFromNetwork,
        CannotWriteToFile,
        InvalidSignature,
        DamagedArchive,
        UnsafeArchive,
        ArchiveTooLarge,
        CannotDecodeContentData,
        VersionMismatch,
        CannotMoveAside,
        CannotMoveIntoPlace,
        CannotRestore,
        CannotRelaunch,
    };
    Q_ENUM(Error)
    static QString message(Error error);

    // The new copy was started and the application asked to quit.
    struct Installed {};
    // The update is unpacked and verified but the installation cannot be replaced in place; newApp is the
    // new installation folder, ready to be put in place by hand.
    struct InstallFallback {
        QString newApp;
    };
    using Result = std::variant<Installed, InstallFallback, Error>;

    // The installed layout: a folder of this name holding the executable and the desktop entry below it.
    // An update archive holds one such folder at its top level.
    static constexpr const char *installFolderName = "Quillory";
    static constexpr const char *executablePath = "bin/quillory";
    static constexpr const char *desktopEntryPath = "share/applications/quillory.desktop";
    // The program's version as text; inside the signed archive, so the offer's unsigned version cannot
    // pass an older signed release off as new.
    static constexpr const char *versionFilePath = "share/quillory/version";

    static std::optional<QByteArray> builtInPublicKey();
    // The installation the running program belongs to: the folder above its bin/.
    static QString runningInstallation();
    // The detached signature lives beside the archive: the same address with ".sig" added to its path.
    static QUrl signatureURL(const QUrl &archiveURL);
    // HTTPS anywhere; plain HTTP only to a loopback address.
    static bool isAllowedAddress(const QUrl &url);
    // True when target is a folder of our own layout that the user may rename, outside the system's folders.
    static bool canReplaceInPlace(const QString &target);

    explicit UpdateInstaller(UpdateInstallerOptions options = UpdateInstallerOptions::standard(),
                             QObject *parent = nullptr);
    ~UpdateInstaller() override;

    // Starts installing the asset over the installation at target. finished() follows once, always after
    // this returns. A call while an install runs is ignored.
    void install(const UpdateAsset &asset, const QString &target);
    bool isRunning() const { return m_running; }

signals:
    void finished(const tomekeeper::UpdateInstaller::Result &result);

private:
    struct Download {
        std::optional<Error> refusal; // set when the installer stopped the transfer itself
        int status = 0;               // the HTTP status, 0 without an answer
        bool complete = false;        // the body arrived whole
        qint64 received = 0;          // bytes of a 200 answer's body so far
    };

    void fetch(const QUrl &url, qint64 maxSize, std::function<bool(const QByteArray &)> sink,
               std::function<void(const Download &)> done);
    void archiveDownloaded(const Download &download);
    void signatureDownloaded(const Download &download);
    void finishLater(Result result);
    void fail(Error error);
    void finish(const Result &result);

    UpdateInstallerOptions m_options;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QFutureWatcher<Result> m_work;

    // One install's state, reset by each install().
    bool m_running = false;
    QString m_target;
    QString m_offeredVersion;
    QString m_staging;
    bool m_replaceInPlace = false;
    QUrl m_signatureURL;
    std::unique_ptr<QFile> m_archive;
    QByteArray m_signature;
};

} // namespace tomekeeper
