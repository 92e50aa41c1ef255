#pragma once

#include "services/backup/backupactions.h"
#include "views/common/viewenvironment.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tomekeeper {

// The My Profile screen of this edition: the visual style, the user's name, the default lending period,
// backup export and restore, Recently Deleted, the version line, the support block and the walkthrough.
// Settings never changed stay unwritten and read as their defaults.
class LocalProfileView : public QWidget {
    Q_OBJECT

public:
    // Asks for a file: the save panel gets the proposed name, the open panel nothing. An empty result
    // means the user cancelled.
    using FilePanel = std::function<QString(QWidget *parent, const QString &proposedName)>;

    explicit LocalProfileView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~LocalProfileView() override;

    QComboBox *themePicker() const { return m_theme; }
    QLineEdit *nameField() const { return m_name; }
    QComboBox *lendingPeriodPicker() const { return m_weeks; }
    QLabel *statusLine() const { return m_status; }
    QLabel *versionLine() const { return m_version; }

    const std::optional<QString> &message() const { return m_message; }
    const std::optional<BackupActions::ChosenBackup> &pendingBackup() const { return m_pendingBackup; }
    QMessageBox *confirmation() const { return m_confirmation; }

    void setSavePanel(FilePanel panel) { m_savePanel = std::move(panel); }
    void setOpenPanel(FilePanel panel) { m_openPanel = std::move(panel); }

    void exportBackup();
    void chooseBackup();
    // The confirmation's "Restore Backup".
    void restorePendingBackup();
    void revealBackups();
    void showRecentlyDeleted();
    void showWalkthrough();

    static QString versionText();

private:
    void setMessage(std::optional<QString> message);
    void confirmRestore();
    void followPreferences(const QString &key);
    void syncControls();

    ViewEnvironment m_environment;
    QComboBox *m_theme;
    QLineEdit *m_name;
    QComboBox *m_weeks;
    QLabel *m_status;
    QLabel *m_version;
    std::optional<QString> m_message;
    std::optional<BackupActions::ChosenBackup> m_pendingBackup;
    QPointer<QMessageBox> m_confirmation;
    FilePanel m_savePanel;
    FilePanel m_openPanel;
};

} // namespace tomekeeper
