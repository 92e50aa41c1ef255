#pragma once

#include "models/daycalendar.h"
#include "services/backup/backupactions.h"
#include "views/common/viewenvironment.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;

namespace tomekeeper {

struct CloudFailure;
class Book;
class BusyIndicator;
class SubtleButton;

// The My Profile screen of the cloud edition: the visual style, the user's name and library name, the
// e-mail and how drafts open, the cloud account (sign-in or the signed-in account), the default lending
// period, restore and book-list import, merging duplicate books, Recently Deleted and the walkthrough.
// Its account state lasts as long as the screen; the settings outlive it.
class ProfileView : public QWidget {
    Q_OBJECT

public:
    // Asks for a file to open; an empty result means the user cancelled.
    using OpenPanel = std::function<QString(QWidget *parent)>;
    // Runs the personal library and friend-library syncs and the shared-loan refresh for Sync Everything.
    using SyncEverything = std::function<void(ModelContext &context)>;

    // Where the library name's "follows the name" flag is kept; nothing else reads it.
    static constexpr const char *libraryNameIsAutomaticKey = "profileLibraryNameFollowsName";

    explicit ProfileView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~ProfileView() override;

    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    void setSyncEverything(SyncEverything run) { m_syncEverything = std::move(run); }

    QString suggestedLibraryName() const;
    void applyCloudProfile();

    // The sign-in form.
    void sendCode();
    void verifyCode();
    // Return in the code field: verifies only with six digits and nothing in flight.
    void submitCode();
    // The signed-in account.
    void saveCloudProfile();
    void syncEverything();
    void signOut();
    // Backups & Restore and Tidy Up.
    void chooseRestoreFile();
    void chooseFile(const QString &path);
    void runPendingRestore();
    void importBookList(const QString &path);
    void mergeDuplicates();
    void showRecentlyDeleted();
    void showWalkthrough();

    // The transient state, for the tests and the sandbox.
    const QString &cloudEmail() const { return m_cloudEmail; }
    const QString &cloudCode() const { return m_cloudCode; }
    bool cloudCodeWasSent() const { return m_cloudCodeWasSent; }
    const std::optional<QDateTime> &cloudResendAvailableAt() const { return m_cloudResendAvailableAt; }
    const std::optional<QString> &cloudStatus() const { return m_cloudStatus; }
    const std::optional<QString> &cloudError() const { return m_cloudError; }
    bool cloudBusy() const { return m_cloudBusy; }
    const std::optional<QString> &restoreStatus() const { return m_restoreStatus; }
    const std::optional<QString> &restoreError() const { return m_restoreError; }
    const std::optional<QString> &mergeStatus() const { return m_mergeStatus; }
    bool isRestoring() const { return m_isRestoring; }
    const std::optional<BackupActions::ChosenBackup> &pendingBackup() const { return m_pendingBackup; }
    QMessageBox *confirmation() const { return m_confirmation; }
    // Which of the three account blocks shows: "notConfigured", "account" or "signIn".
    QString accountBlock() const;
    QString sendButtonTitle() const;
    // Redraws the send button for the clock's moment (the one-second timer calls it).
    void refreshSendButton();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildAppearance(QWidget *parent);
    QWidget *buildAboutYou(QWidget *parent);
    QWidget *buildCloudAccount(QWidget *parent);
    QWidget *buildSignInForm(QWidget *parent);
    QWidget *buildAccount(QWidget *parent);
    QWidget *buildLending(QWidget *parent);
    QWidget *buildEmail(QWidget *parent);
    QWidget *buildHowThisIsUsed(QWidget *parent);
    QWidget *buildBackups(QWidget *parent);
    QWidget *buildTidyUp(QWidget *parent);
    QWidget *buildQuillory(QWidget *parent);

    void appearanceReaction();
    void followPreferences(const QString &key);
    void followSession();
    void lendingPeriodReaction();
    void saveLendingPreference();
    void saveProfileSettings(std::function<void(ProfileView &, const std::optional<CloudFailure> &)> finished);
    void prefillCloudEmail();
    void setCloudCode(const QString &text);
    void setCloudBusy(bool busy);
    void setCloudMessages(std::optional<QString> status, std::optional<QString> error);
    void setRestoreMessages(std::optional<QString> status, std::optional<QString> error);
    void setRestoring(bool restoring);
    void fetchDetails(const std::vector<Book *> &books);
    void confirmRestore();
    void syncControls();
    QDateTime now() const { return DayCalendar::current().now(); }

    ViewEnvironment m_environment;
    OpenPanel m_openPanel;
    SyncEverything m_syncEverything;

    // Transient state of one screen.
    QString m_cloudEmail;
    QString m_cloudCode;
    bool m_cloudCodeWasSent = false;
    std::optional<QDateTime> m_cloudResendAvailableAt;
    std::optional<QString> m_cloudStatus;
    std::optional<QString> m_cloudError;
    bool m_cloudBusy = false;
    std::optional<QString> m_restoreStatus;
    std::optional<QString> m_restoreError;
    std::optional<QString> m_mergeStatus;
    bool m_isRestoring = false;
    std::optional<BackupActions::ChosenBackup> m_pendingBackup;
    QPointer<QMessageBox> m_confirmation;
    std::optional<QUuid> m_appliedUserID;
    qint64 m_lastWeeks = 0;

    // Appearance.
    SubtleButton *m_stainedGlass = nullptr;
    SubtleButton *m_classic = nullptr;
    QLabel *m_appearanceHelp = nullptr;
    // About You.
    QLineEdit *m_name = nullptr;
    QLineEdit *m_libraryName = nullptr;
    QLabel *m_startsAs = nullptr;
    QLineEdit *m_email = nullptr;
    // Cloud Account.
    QWidget *m_accountBlocks = nullptr;
    QWidget *m_notConfigured = nullptr;
    QWidget *m_signInForm = nullptr;
    QWidget *m_account = nullptr;
    QLineEdit *m_cloudEmailField = nullptr;
    SubtleButton *m_sendButton = nullptr;
    QTimer *m_sendButtonTimer = nullptr;
    QFrame *m_stepTwo = nullptr;
    QLineEdit *m_codeField = nullptr;
    SubtleButton *m_verifyButton = nullptr;
    BusyIndicator *m_signingIn = nullptr;
    QLabel *m_signedInAs = nullptr;
    QLineEdit *m_displayName = nullptr;
    QLineEdit *m_accountLibraryName = nullptr;
    SubtleButton *m_saveProfileButton = nullptr;
    SubtleButton *m_syncButton = nullptr;
    SubtleButton *m_signOutButton = nullptr;
    BusyIndicator *m_accountBusy = nullptr;
    QLabel *m_cloudStatusLine = nullptr;
    QLabel *m_cloudErrorLine = nullptr;
    // Lending and Email.
    QComboBox *m_weeks = nullptr;
    QComboBox *m_emailMethod = nullptr;
    QLabel *m_emailMethodHelp = nullptr;
    QLabel *m_howLibrary = nullptr;
    // Backups & Restore and Tidy Up.
    SubtleButton *m_restoreButton = nullptr;
    BusyIndicator *m_restoring = nullptr;
    QLabel *m_restoreStatusLine = nullptr;
    QLabel *m_restoreErrorLine = nullptr;
    QLabel *m_mergeStatusLine = nullptr;
};

} // namespace tomekeeper
