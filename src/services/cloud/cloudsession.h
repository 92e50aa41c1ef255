#pragma once

#include "services/cloud/borrowrequest.h"
#include "services/cloud/cloudfailure.h"
#include "services/cloud/cloudprofile.h"
#include "services/cloud/cloudsyncstate.h"
#include "services/cloud/friendinvitationservice.h"
#include "services/cloud/pendingapprovals.h"
#include "services/cloud/syncoutcome.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tomekeeper {

class BackendClient;
class Borrower;
class ModelContext;
class Preferences;
class ReminderService;
class UserNotificationCenter;

// The one cloud account object: who is signed in, the account's profile, and the bookkeeping of backend
// runs that the sync status shows. Without a backend client (the Hollin Edition, or a cloud build without
// its settings) it stays signed out and every operation that needs the backend ends at once.
class CloudSession : public QObject {
    Q_OBJECT

public:
    // In-process notifications of the shared-loan and borrow-request services, with their user-info keys.
    static constexpr const char *borrowRequestSentNotification = "quilloryBorrowRequestSent";
    static constexpr const char *returnRequestedNotification = "quilloryReturnRequested";
    static constexpr const char *bookBorrowedNotification = "quilloryBookBorrowed";
    static constexpr const char *bookTitleKey = "bookTitle";
    static constexpr const char *ownerNameKey = "ownerName";
    static constexpr const char *borrowerNameKey = "borrowerName";

    using Done = std::function<void(const std::optional<CloudFailure> &failure)>;
    using SignedIn = std::function<void(const std::optional<CloudFailure> &failure, bool wipedLibrary)>;

    // No backend client.
    explicit CloudSession(QObject *parent = nullptr);
    // With a client; the account switch reads and writes `preferences` and cancels reminders through
    // `reminders` (may be null in tests that have none).
    CloudSession(std::unique_ptr<BackendClient> client, Preferences &preferences, ReminderService *reminders,
                 QObject *parent = nullptr);
    ~CloudSession() override;

    BackendClient *client() const { return m_client.get(); }
    bool hasBackendClient() const { return m_client != nullptr; }
    bool isSignedIn() const { return m_userID.has_value(); }
    const std::optional<QUuid> &userID() const { return m_userID; }
    const std::optional<QString> &accountEmail() const { return m_accountEmail; }
    const std::optional<CloudProfile> &profile() const { return m_profile; }
    bool isRestoring() const { return m_isRestoring; }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<QDateTime> &lastSuccessfulSync() const { return m_lastSuccessfulSync; }
    const std::optional<QString> &lastSyncError() const { return m_lastSyncError; }
    int activeSyncCount() const { return m_activeSyncCount; }
    bool isPersonalLibrarySyncing() const { return m_isPersonalLibrarySyncing; }
    CloudSyncState syncState() const;
    // Changes whenever the signed-in identity is set or cleared. A run that finds it changed after an
    // await stops: its answer belongs to another account.
    quint64 identityEpoch() const { return m_identityEpoch; }
    // Kept in this computer's settings; empty without a backend client.
    PendingApprovals pendingApprovals() const { return PendingApprovals(m_preferences); }

    // The actionable borrow requests addressed to the user, and the pending friend invitations.
    qsizetype borrowRequestCount() const { return m_borrowRequests.size(); }
    const QList<BorrowRequest> &borrowRequests() const { return m_borrowRequests; }
    const QList<BorrowRequest> &sentBorrowRequests() const { return m_sentBorrowRequests; }
    qsizetype friendInvitationCount() const { return m_friendInvitations.size(); }

    // The run counter; a close never takes it below zero.
    void beginSync();
    void completeSync();
    void discardSync();
    // Closes a run that failed, recording the user's sentence for the error.
    void failSync(const QString &errorDescription);
    // Records a failure that opened no run of its own; the counter is left alone.
    void recordFailure(const QString &errorDescription);

    // Reads the stored sign-in and reconciles the account with the library, then calls `finished`.
    // Without a backend client it changes nothing and finishes at once.
    void restoreSession(ModelContext &context, const std::function<void()> &finished = {});
    void loadProfile(const std::function<void()> &finished = {});
    void sendCode(const QString &email, Done done);
    // `wipedLibrary` is true when signing in replaced another account's library on this computer.
    void verifyCode(const QString &code, const QString &email, ModelContext &context, SignedIn done);
    void signOut(ModelContext &context, Done done);
    // One save in flight at a time; a newer save waiting replaces an older one that has not started.
    void saveProfile(const QString &displayName, const QString &libraryName, qint64 defaultLendingWeeks, Done done);

    // Loads the actionable borrow requests, then calls `finished`; at once without a backend client. Only the
    // newest refresh publishes; a failed one keeps the lists and records the failure.
    void refreshBorrowRequests(const std::function<void()> &finished = {});
    // Accepts or declines, then refreshes; a failed answer is recorded and the refresh still runs.
    void respondToBorrowRequest(const BorrowRequest &request, bool accepted,
                                const std::function<void()> &finished = {});
    // Asks the account with this e-mail to lend the book; success posts the sent-request notice. `done` hears
    // the failure, if any (signed out without a client). The e-mail and title go as given.
    void requestToBorrow(const QString &lenderEmail, const QString &bookTitle,
                         const std::function<void(const std::optional<BackendError> &error)> &done);

    // Sync runs. The personal run exchanges the user's books and covers, then people, with the backend, for
    // the account signed in when it starts; one runs at a time, and its outcome is recorded for the status.
    // Calls `finished` when it ends (at once when it does not start).
    void syncPersonalLibrary(ModelContext &context, const std::function<void()> &finished = {});
    // The pending invitations addressed to the user, newest first. A refresh that fails keeps the list and
    // records the failure; only the newest refresh started publishes. New ones are announced once each.
    const QList<FriendInvitation> &friendInvitations() const { return m_friendInvitations; }
    void refreshFriendInvitations(const std::function<void()> &finished = {});
    // Answers one invitation, then refreshes the list; a failed answer is passed on and nothing is refreshed.
    void respondToFriendInvitation(const FriendInvitation &invitation, bool accepted, Done done);
    // Where the invitations are announced; none when unset.
    void setNotificationCenter(UserNotificationCenter *center) { m_notificationCenter = center; }
    // Tells the backend that the friend with this contact e-mail was removed: their invitations end. Does
    // nothing without an "@"; a failure is recorded for the status without touching the run counter.
    void disconnectFriend(const std::optional<QString> &email, const std::function<void()> &finished = {});
    // Copies the library of every mutual friend among `friends` (by contact e-mail) into the friend
    // libraries, counted as a run for the status; at once without a backend client or a signed-in user.
    void syncFriendLibraries(ModelContext &context, const std::vector<Borrower *> &friends,
                             const std::function<void()> &finished = {});
    // The personal library, then the libraries of the people listed once it has ended (it may bring people
    // from the backend); `finished` hears the end of both. Another account meanwhile ends it after the first.
    void syncLibraryThenFriends(ModelContext &context, const std::function<void()> &finished = {});
    // What follows removing a person: the backend is told (disconnectFriend), then the personal library is
    // synced. Owned here because it outlives the screen the person was removed on.
    void followUpFriendRemoval(const std::optional<QString> &contact, ModelContext &context);
    // Where the hashes of uploaded covers are kept: the application data folder unless set.
    void setCoverUploadLedgerFolder(const QString &folder) { m_coverUploadLedgerFolder = folder; }
    QString coverUploadLedgerFolder() const;

    // Posts an in-process notification to every observer (the window turns three of them into notices).
    void postNotification(const QString &name, const QVariantMap &userInfo);

    static bool looksLikeEmail(const QString &text);
    static std::optional<QString> nilIfBlank(const QString &text);
    static QString normalizedEmail(const QString &text);
    // The six digits to send, decimal digits of any script mapped to ASCII; absent unless the trimmed code
    // is exactly six decimal digits.
    static std::optional<QString> normalizedCode(const QString &text);

signals:
    // Any field above changed.
    void changed();
    void borrowRequestsChanged();
    void friendInvitationsChanged();
    void notificationPosted(const QString &name, const QVariantMap &userInfo);

private:
    struct ProfileSave {
        QJsonObject body;
        std::vector<Done> waiting;
    };

    void clearIdentity();
    void setIdentity(const QUuid &userID, const std::optional<QString> &email);
    void setRestoring(bool restoring);
    void setAuthenticating(bool authenticating);
    void startProfileSave();

    std::unique_ptr<BackendClient> m_client;
    Preferences *m_preferences = nullptr;
    ReminderService *m_reminders = nullptr;

    std::optional<QUuid> m_userID;
    std::optional<QString> m_accountEmail;
    std::optional<CloudProfile> m_profile;
    bool m_isRestoring = false;
    bool m_isAuthenticating = false;
    std::optional<QDateTime> m_lastSuccessfulSync;
    std::optional<QString> m_lastSyncError;
    int m_activeSyncCount = 0;
    bool m_isPersonalLibrarySyncing = false;
    QSet<QUuid> m_announcedBorrowRequestIDs;
    QList<BorrowRequest> m_borrowRequests;
    QList<BorrowRequest> m_sentBorrowRequests;
    quint64 m_latestBorrowRequestRefresh = 0;
    QSet<QUuid> m_announcedFriendInvitationIDs;
    quint64 m_identityEpoch = 0;

    // Sync runs.
    void pushBeforeSignOut(ModelContext &context, Done then);
    // Asked by a run after every answer: false once the signed-in identity is no longer the one of now.
    StillCurrent identityUnchanged();
    // The personal library, then the people, both under `stillCurrent`; `end` hears how the two went.
    void runPersonalSync(ModelContext &context, const QUuid &user, const StillCurrent &stillCurrent, SyncDone end);
    // Closes a run opened by beginSync as its outcome says.
    void closeSync(const SyncOutcome &outcome);
    void wakePersonalRunWaiters();
    void announce(const QString &identifier, const QString &title, const QString &body);
    QString m_coverUploadLedgerFolder;
    std::vector<std::function<void()>> m_personalRunWaiters;
    QList<FriendInvitation> m_friendInvitations;
    quint64 m_invitationRefreshNumber = 0;
    UserNotificationCenter *m_notificationCenter = nullptr;

    bool m_profileSaveRunning = false;
    std::optional<ProfileSave> m_pendingProfileSave;
};

} // namespace tomekeeper
