#pragma once

#include "services/updates/updateasset.h"
#include "services/updates/updateinstaller.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

class CloudSession;
class Preferences;

// Holds an offered update, drives the window's update alert and installing overlay, and installs the update
// in place. This edition has no update source, so no check ever produces a prompt and nothing is pending.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Prompt {
        enum class Kind { UpdateAvailable, Information };
        QUuid id;
        Kind kind = Kind::Information;
        QString title;
        QString message;
    };

    // Seconds since 1970.
    using Clock = std::function<double()>;

    // A check is due only when more than this many seconds passed since the last one.
    static constexpr double checkInterval = 72000;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    // The version shown on the profile screen: the build's own.
    static QString currentVersion();
    // Strictly more than the interval since the last check; a last check in the future is not due.
    static bool isDue(double lastCheck, double now) { return now - lastCheck > checkInterval; }

    // While present the window shows it as an alert; closing the alert clears it.
    const std::optional<Prompt> &prompt() const { return m_prompt; }
    void setPrompt(std::optional<Prompt> prompt);
    bool installing() const { return m_installing; }

    const std::optional<UpdateAsset> &pendingAsset() const { return m_pendingAsset; }
    // Set by an update source together with an update-available prompt.
    void setPendingAsset(std::optional<UpdateAsset> asset) { m_pendingAsset = std::move(asset); }

    // Where the last check time is read; without one the user's own settings are read when a check needs them.
    void setPreferences(Preferences *preferences) { m_preferences = preferences; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // What the installer is built with and the installation it replaces; the running program's by default.
    void setInstallerOptions(UpdateInstallerOptions options) { m_installerOptions = std::move(options); }
    void setInstallTarget(const QString &target) { m_installTarget = target; }
    // Shows the unpacked program of a fallback in the file manager.
    void setRevealer(std::function<void(const QString &)> reveal) { m_reveal = std::move(reveal); }

    // Whether a launch check would look for an update: signed in, and due by the stored check time.
    bool isCheckDue(bool signedIn) const;
    // Checks for an update when signed in and due. It ends at once while signed out; signed in, this
    // edition has no update source, so it ends without a prompt either way and writes nothing.
    void checkIfDue(CloudSession &session);
    // Installs the pending update; without one, as always in this edition, it does nothing. A second call
    // while an install runs is ignored.
    void installUpdate();

    void setInstallingForTesting(bool installing) { setInstalling(installing); }

    static QString manualStepTitle() { return QStringLiteral("One Manual Step"); }
    static QString manualStepMessage()
    {
        return QStringLiteral(
            "The new Quillory app is ready in your file manager. Quit Quillory, then replace your old app with it.");
    }
    static QString failedTitle() { return QStringLiteral("Update Failed"); }

signals:
    void promptChanged();
    void installingChanged();

private:
    void setInstalling(bool installing);
    void installFinished(const UpdateInstaller::Result &result);
    double lastCheck() const;

    std::optional<Prompt> m_prompt;
    bool m_installing = false;
    std::optional<UpdateAsset> m_pendingAsset;
    Preferences *m_preferences = nullptr;
    Clock m_clock;
    std::optional<UpdateInstallerOptions> m_installerOptions;
    QString m_installTarget;
    std::function<void(const QString &)> m_reveal;
    QPointer<UpdateInstaller> m_installer;
};

} // namespace tomekeeper
