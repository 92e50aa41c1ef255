/*
 * Decides when an update check is due and installs the pending asset through an UpdateInstaller,
 * turning the outcome into the prompt and the installing flag that the window shows. installUpdate
 * raises the flag and starts the installer, whose finished signal leads to installFinished. A
 * fallback or an error lowers the flag and sets an information prompt, while success leaves the
 * flag up.
 */
#include "services/updates/updatechecker.h"

#include "platform/desktop/applicationbundle.h"
#include "platform/desktop/filemanager.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"

#include <QDateTime>

namespace tomekeeper {

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
    , m_clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; })
    , m_reveal([](const QString &path) { FileManager::reveal(path); })
{
}

UpdateChecker::~UpdateChecker() = default;

QString UpdateChecker::currentVersion()
{
    const QString version = ApplicationBundle::version();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

void UpdateChecker::setPrompt(std::optional<Prompt> prompt)
{
    // Two prompts are the same when both are absent or their ids match. A new text under the old
    // id is stored but not signalled.
    const bool same = prompt.has_value() == m_prompt.has_value() && (!prompt || prompt->id == m_prompt->id);
    m_prompt = std::move(prompt);
    if (!same)
        emit promptChanged();
}

double UpdateChecker::lastCheck() const
{
    if (m_preferences)
        return m_preferences->lastPrivateUpdateCheck();
    return Preferences::standard()->lastPrivateUpdateCheck();
}

bool UpdateChecker::isCheckDue(bool signedIn) const
{
    if (!signedIn)
        return false;
    // With the last check at 1000, a check at 73000 is not yet due, since exactly 72000 seconds
    // have passed; at 73001 it is.
    return isDue(lastCheck(), m_clock());
}

void UpdateChecker::checkIfDue(CloudSession &session)
{
    if (!isCheckDue(session.isSignedIn()))
        return;
    // No update source in this edition: a due check finds nothing and stores nothing.
}

void UpdateChecker::installUpdate()
{
    // The flag set below is what keeps a second installer from being started beside the first.
    if (!m_pendingAsset || m_installing)
        return;
    setInstalling(true);
    auto *installer =
        new UpdateInstaller(m_installerOptions ? *m_installerOptions : UpdateInstallerOptions::standard(), this);
    m_installer = installer;
    connect(installer, &UpdateInstaller::finished, this, [this, installer](const UpdateInstaller::Result &result) {
        // The installer is still emitting finished at this point, so it must not be deleted
        // directly.
        installer->deleteLater();
        installFinished(result);
    });
    const QString target = m_installTarget.isEmpty() ? UpdateInstaller::runningInstallation() : m_installTarget;
    installer->install(*m_pendingAsset, target);
}

void UpdateChecker::installFinished(const UpdateInstaller::Result &result)
{
    // Installed: the application has been asked to quit, and the overlay stays until it does.
    if (std::holds_alternative<UpdateInstaller::Installed>(result))
        return;
    setInstalling(false);
    if (const auto *fallback = std::get_if<UpdateInstaller::InstallFallback>(&result)) {
        if (m_reveal)
            m_reveal(fallback->newApp);
        // A fresh id makes setPrompt signal even when the same message is already showing.
        setPrompt(Prompt{QUuid::createUuid(), Prompt::Kind::Information, manualStepTitle(), manualStepMessage()});
        return;
    }
    const auto error = std::get<UpdateInstaller::Error>(result);
    setPrompt(Prompt{QUuid::createUuid(), Prompt::Kind::Information, failedTitle(), UpdateInstaller::message(error)});
}

void UpdateChecker::setInstalling(bool installing)
{
    if (m_installing == installing)
        return;
    m_installing = installing;
    emit installingChanged();
}

} // namespace tomekeeper
