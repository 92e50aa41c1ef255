/*
 * Runs the account side of the program: sign-in and sign-out, the profile, library and friend
 * syncs, borrow requests and invitations. Answers come through callbacks, possibly after the
 * session or the library is gone or another user has signed in. Callbacks therefore hold
 * QPointers, and work tied to one account compares m_identityEpoch with the value it had at the
 * start. Counted runs open with beginSync() and close through completeSync(), failSync() or
 * discardSync(); syncState() derives the status from that count and the last error. The device's
 * library is isolated before an identity is set, and pushed before sign-out.
 */
#include "services/cloud/cloudsession.h"

#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loanperiodsettings.h"
#include "platform/backend/backendclient.h"
#include "platform/notifications/usernotificationcenter.h"
#include "services/cloud/borrowrequestservice.h"
#include "services/cloud/coveruploadledger.h"
#include "services/cloud/deviceaccountisolation.h"
#include "services/cloud/friendcontactssyncservice.h"
#include "services/cloud/friendlibrarysyncservice.h"
#include "services/cloud/personallibrarysyncservice.h"
#include "services/cloud/sharedloanmessage.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace tomekeeper {

namespace {

// The caller's completion, or one that does nothing when it gave none.
std::function<void()> orNothing(const std::function<void()> &finished)
{
    return finished ? finished : [] {};
}

} // namespace

CloudSession::CloudSession(QObject *parent)
    : QObject(parent)
{
}

CloudSession::CloudSession(std::unique_ptr<BackendClient> client, Preferences &preferences, ReminderService *reminders,
                           QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_preferences(&preferences)
    , m_reminders(reminders)
{
    if (!m_client)
        return;
    // The runs waiting on the call that found out see the changed identity and stop.
    m_client->setSessionEndedHandler([this] {
        // Clearing with nobody signed in would still move the epoch and so make a restore in
        // progress drop its answer.
        if (isSignedIn())
            clearIdentity();
    });
}

CloudSession::~CloudSession() = default;

// The first match wins, so the order is the priority: a restore shows as connecting although
// nobody is signed in yet, and a run in flight hides a recorded error until the count is back at
// 0.
CloudSyncState CloudSession::syncState() const
{
    using Kind = CloudSyncState::Kind;
    if (!m_client)
        return {Kind::notConfigured, {}};
    if (m_isRestoring || m_isAuthenticating)
        return {Kind::connecting, {}};
    if (!isSignedIn())
        return {Kind::signedOut, {}};
    if (m_activeSyncCount > 0)
        return {Kind::syncing, {}};
    if (m_lastSyncError)
        return {Kind::needsAttention, *m_lastSyncError};
    return {Kind::connected, {}};
}

// Each call needs one matching close. Runs may overlap: with two open the count is 2, and the
// first to end leaves it at 1, still syncing. The old error goes as soon as a new run starts.
void CloudSession::beginSync()
{
    ++m_activeSyncCount;
    m_lastSyncError.reset();
    emit changed();
}

void CloudSession::completeSync()
{
    // clearIdentity() sets the count to 0 while runs may be in flight; when such a run closes
    // later, the clamp keeps the count from reaching -1.
    m_activeSyncCount = std::max(0, m_activeSyncCount - 1);
    m_lastSuccessfulSync = DayCalendar::current().now();
    m_lastSyncError.reset();
    emit changed();
}

// Closes a run whose result no longer matters: the time of the last success and the last error
// stay as they are.
void CloudSession::discardSync()
{
    m_activeSyncCount = std::max(0, m_activeSyncCount - 1);
    emit changed();
}

void CloudSession::failSync(const QString &errorDescription)
{
    m_activeSyncCount = std::max(0, m_activeSyncCount - 1);
    m_lastSyncError = sharedLoanMessage(errorDescription);
    emit changed();
}

void CloudSession::closeSync(const SyncOutcome &outcome)
{
    switch (outcome.kind) {
    case SyncOutcome::Kind::done:
        return completeSync();
    case SyncOutcome::Kind::failed:
        return failSync(outcome.error);
    case SyncOutcome::Kind::stale:
        return discardSync();
    }
}

// For failures outside a counted run, such as a refresh; no beginSync() went before, so the
// counter is left alone.
void CloudSession::recordFailure(const QString &errorDescription)
{
    m_lastSyncError = sharedLoanMessage(errorDescription);
    emit changed();
}

// Forgets the account and what was fetched for it. Moving the epoch makes answers still on their
// way stale, even if the same user signs in again. The fields are all reset before the first
// signal, so a slot that reads the session finds it fully signed out. m_isPersonalLibrarySyncing
// is left alone, because the run in flight lowers it when it ends.
void CloudSession::clearIdentity()
{
    m_userID.reset();
    m_accountEmail.reset();
    m_profile.reset();
    m_activeSyncCount = 0;
    m_lastSuccessfulSync.reset();
    m_lastSyncError.reset();
    m_announcedBorrowRequestIDs.clear();
    m_borrowRequests.clear();
    m_sentBorrowRequests.clear();
    m_announcedFriendInvitationIDs.clear();
    const bool hadInvitations = !m_friendInvitations.isEmpty();
    m_friendInvitations.clear();
    ++m_identityEpoch;
    emit changed();
    if (hadInvitations)
        emit friendInvitationsChanged();
    emit borrowRequestsChanged();
}

void CloudSession::setIdentity(const QUuid &userID, const std::optional<QString> &email)
{
    // The same user again keeps the epoch, so runs under way stay valid; a different one makes
    // them stale. The comparison has to come before m_userID is overwritten.
    if (m_userID != userID)
        ++m_identityEpoch;
    m_userID = userID;
    m_accountEmail = email;
    emit changed();
}

void CloudSession::setRestoring(bool restoring)
{
    m_isRestoring = restoring;
    emit changed();
}

void CloudSession::setAuthenticating(bool authenticating)
{
    m_isAuthenticating = authenticating;
    emit changed();
}

// Picks up the session the client still has: it finds the user, isolates the library, sets the
// identity and loads the profile. A profile that fails to load does not undo the restore; the user
// stays signed in and the error shows in syncState().
void CloudSession::restoreSession(ModelContext &context, const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client)
        return finish();
    setRestoring(true);
    const quint64 epoch = m_identityEpoch;
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    m_client->currentSession([=](const std::optional<AuthUser> &user, const std::optional<BackendError> &error) {
        if (!self)
            return;
        // A sign-in that finished meanwhile has already decided who is signed in.
        if (self->m_identityEpoch != epoch || !contextGuard) {
            self->setRestoring(false);
            return finish();
        }
        if (error || !user) {
            // clearIdentity() also resets m_lastSyncError, so the message has to be set after it.
            // No user and no error is a plain signed-out start and leaves no message.
            self->clearIdentity();
            if (error)
                self->m_lastSyncError = error->description();
            self->setRestoring(false);
            return finish();
        }
        // Has to succeed before setIdentity(), because from then on the sync methods accept this
        // user and work with the library on the device.
        const DeviceAccountIsolation::Result switched =
            DeviceAccountIsolation::reconcile(user->id, *contextGuard, *self->m_preferences, self->m_reminders);
        if (switched.error) {
            self->clearIdentity();
            self->m_lastSyncError = *switched.error;
            self->setRestoring(false);
            return finish();
        }
        self->setIdentity(user->id, user->email);
        self->loadProfile([self, finish] {
            if (self)
                self->setRestoring(false);
            finish();
        });
    });
}

// Fetches the account's row; when that fails, the profile is dropped but the identity stays. The
// completion runs in every case, also for a stale answer or a session that is gone, so callers can
// lower their own flags in it.
void CloudSession::loadProfile(const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !m_userID)
        return finish();
    const quint64 epoch = m_identityEpoch;
    QPointer<CloudSession> self(this);
    const RestRequest read = RestRequest::from(QStringLiteral("profiles"))
                                 .select()
                                 .eq(QStringLiteral("user_id"), uuidText(*m_userID))
                                 .single();
    m_client->send(read, [self, epoch, finish](const BackendClient::Reply &reply) {
        if (!self || self->m_identityEpoch != epoch)
            return finish();
        std::optional<BackendError> error;
        std::optional<CloudProfile> profile;
        if (const std::optional<QJsonObject> row = BackendClient::object(reply, &error)) {
            profile = CloudProfile::fromJson(*row);
            if (!profile)
                error = BackendError::unreadableAnswer();
        }
        if (profile) {
            self->m_profile = profile;
            self->m_accountEmail = profile->email;
            self->m_lastSuccessfulSync = DayCalendar::current().now();
            self->m_lastSyncError.reset();
        } else {
            self->m_profile.reset();
            self->m_lastSyncError = error->description();
        }
        emit self->changed();
        finish();
    });
}

QString CloudSession::normalizedEmail(const QString &text)
{
    return text.trimmed().toLower();
}

// A rough check before the service is asked: one @, something before it and a dot after it. Two @
// give three pieces and fail, and text that starts with @ fails on its empty first piece.
bool CloudSession::looksLikeEmail(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char('@'), Qt::KeepEmptyParts);
    return pieces.size() == 2 && !pieces.at(0).isEmpty() && pieces.at(1).contains(QLatin1Char('.'));
}

std::optional<QString> CloudSession::nilIfBlank(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> CloudSession::normalizedCode(const QString &text)
{
    // Another script's digits are the same digits; any other numeric character (½, Ⅻ) is no digit at all.
    QString digits;
    // Going by code points keeps a digit that takes two QChars in one piece. Arabic-Indic ٤٢
    // becomes 42. Blanks around the code are trimmed, but a space or dash inside it refuses the
    // whole code.
    for (const char32_t codePoint : text.trimmed().toUcs4()) {
        if (QChar::category(codePoint) != QChar::Number_DecimalDigit)
            return std::nullopt;
        digits += QChar(u'0' + QChar::digitValue(codePoint));
    }
    if (digits.size() != 6)
        return std::nullopt;
    return digits;
}

// The address is checked before the authenticating flag goes up, so a bad one changes no state.
// verifyCode() normalises the same way, so both requests carry the same address.
void CloudSession::sendCode(const QString &email, Done done)
{
    if (!m_client)
        return done(CloudFailure::session(CloudSessionError::notConfigured));
    const QString address = normalizedEmail(email);
    if (!looksLikeEmail(address))
        return done(CloudFailure::session(CloudSessionError::invalidEmail));
    setAuthenticating(true);
    QPointer<CloudSession> self(this);
    m_client->sendCode(address, [self, done](const std::optional<BackendError> &error) {
        if (self)
            self->setAuthenticating(false);
        done(error ? std::optional(CloudFailure::backend(*error)) : std::nullopt);
    });
}

// Signs in by four steps, each begun only when the one before succeeded: verify the code, ask for
// the session's user, isolate the library, load the profile. The last does not decide the outcome:
// done reports success, with the isolation's wiped flag, even when the profile could not be read.
void CloudSession::verifyCode(const QString &code, const QString &email, ModelContext &context, SignedIn done)
{
    if (!m_client)
        return done(CloudFailure::session(CloudSessionError::notConfigured), false);
    const QString address = normalizedEmail(email);
    if (!looksLikeEmail(address))
        return done(CloudFailure::session(CloudSessionError::invalidEmail), false);
    const std::optional<QString> digits = normalizedCode(code);
    if (!digits)
        return done(CloudFailure::session(CloudSessionError::invalidCode), false);
    setAuthenticating(true);
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    // For failures after the flag has gone up: it lowers the flag before done runs, and still
    // calls done when the session is gone.
    auto fail = [self, done](const CloudFailure &failure) {
        if (self)
            self->setAuthenticating(false);
        done(failure, false);
    };
    m_client->verifyCode(address, *digits, [=](const std::optional<BackendError> &verifyError) {
        if (!self)
            return done(CloudFailure::backend(BackendError::signedOut()), false);
        if (verifyError)
            return fail(CloudFailure::backend(*verifyError));
        self->m_client->currentSession(
            [=](const std::optional<AuthUser> &user, const std::optional<BackendError> &sessionError) {
                if (!self)
                    return done(CloudFailure::backend(BackendError::signedOut()), false);
                if (sessionError || !user)
                    return fail(CloudFailure::backend(sessionError.value_or(BackendError::signedOut())));
                if (!contextGuard)
                    return fail(CloudFailure::backend(BackendError::signedOut()));
                const DeviceAccountIsolation::Result switched =
                    DeviceAccountIsolation::reconcile(user->id, *contextGuard, *self->m_preferences, self->m_reminders);
                if (switched.error) {
                    // No account stays signed in whose library was not isolated.
                    const CloudFailure failure = CloudFailure::local(*switched.error);
                    // The code was accepted, so the client already has a session that must end
                    // too. The result of that sign-out is ignored; the identity is cleared and the
                    // isolation failure reported either way.
                    self->m_client->signOut([self, fail, failure](const std::optional<BackendError> &) {
                        if (self)
                            self->clearIdentity();
                        fail(failure);
                    });
                    return;
                }
                self->setIdentity(user->id, user->email ? user->email : std::optional<QString>(address));
                self->loadProfile([self, done, wiped = switched.wiped] {
                    if (self)
                        self->setAuthenticating(false);
                    done(std::nullopt, wiped);
                });
            });
    });
}

// Pushes the library, signs out at the service, then clears the identity. An error in either of
// the first two steps lowers the flag and leaves the user signed in, so it can be tried again. The
// flag is up throughout, so syncState() reports connecting.
void CloudSession::signOut(ModelContext &context, Done done)
{
    if (!m_client)
        return done(CloudFailure::session(CloudSessionError::notConfigured));
    setAuthenticating(true);
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    // Uses self without a check, so it may be called only where self has just been checked, as
    // both callers do.
    auto signedOut = [self, done] {
        self->clearIdentity();
        self->setAuthenticating(false);
        done(std::nullopt);
    };
    m_client->currentSession([=](const std::optional<AuthUser> &user, const std::optional<BackendError> &error) {
        if (!self)
            return done(std::nullopt);
        // A session the service has ended can push nothing more, and its stored copy is gone already.
        if (!user && (!error || error->endsSession()))
            return signedOut();
        // Reached with a user, or with an error that does not end the session; in that case the
        // push is tried all the same. Without the library there is nothing to push from, and the
        // user stays signed in.
        if (!contextGuard) {
            self->setAuthenticating(false);
            return done(CloudFailure::backend(BackendError::signedOut()));
        }
        self->pushBeforeSignOut(*contextGuard, [self, done, signedOut](const std::optional<CloudFailure> &pushFailure) {
            if (!self)
                return done(std::nullopt);
            // Unsynced work is not left behind: a failed push keeps the user signed in.
            if (pushFailure) {
                self->setAuthenticating(false);
                return done(pushFailure);
            }
            self->m_client->signOut([self, done, signedOut](const std::optional<BackendError> &signOutError) {
                if (!self)
                    return done(std::nullopt);
                if (signOutError) {
                    self->setAuthenticating(false);
                    return done(CloudFailure::backend(*signOutError));
                }
                signedOut();
            });
        });
    });
}

// Queues a save and starts it when none is running. If A is out when B and C arrive, C's body
// replaces B's in the one waiting slot and both completions are kept; once A is answered, C is
// sent and its result goes to both callers.
void CloudSession::saveProfile(const QString &displayName, const QString &libraryName, qint64 defaultLendingWeeks,
                               Done done)
{
    if (!m_client || !m_userID)
        return done(CloudFailure::session(CloudSessionError::signedOut));
    QJsonObject body;
    // Blank names are left out of the body and not sent as empty text.
    if (const std::optional<QString> name = nilIfBlank(displayName))
        body.insert(QStringLiteral("display_name"), *name);
    if (const std::optional<QString> library = nilIfBlank(libraryName))
        body.insert(QStringLiteral("library_name"), *library);
    body.insert(QStringLiteral("default_loan_weeks"), LoanPeriodSettings::normalizedWeeks(defaultLendingWeeks));
    // Saves sent one after another could be applied out of order; only the newest waiting one is sent.
    if (m_pendingProfileSave) {
        m_pendingProfileSave->body = body;
        m_pendingProfileSave->waiting.push_back(std::move(done));
    } else {
        m_pendingProfileSave = ProfileSave{body, {std::move(done)}};
    }
    if (!m_profileSaveRunning)
        startProfileSave();
}

void CloudSession::startProfileSave()
{
    if (!m_pendingProfileSave)
        return;
    // The slot is emptied before any completion runs, so a completion that calls saveProfile()
    // opens a fresh one and does not join a save already on its way.
    ProfileSave save = std::move(*m_pendingProfileSave);
    m_pendingProfileSave.reset();
    auto finishAll = [waiting = save.waiting](const std::optional<CloudFailure> &failure) {
        for (const Done &done : waiting)
            done(failure);
    };
    if (!m_userID) {
        finishAll(CloudFailure::session(CloudSessionError::signedOut));
        return startProfileSave();
    }
    m_profileSaveRunning = true;
    beginSync();
    const quint64 epoch = m_identityEpoch;
    QPointer<CloudSession> self(this);
    const RestRequest update = RestRequest::from(QStringLiteral("profiles"))
                                   .eq(QStringLiteral("user_id"), uuidText(*m_userID))
                                   .select()
                                   .update(save.body)
                                   .single()
                                   .returnRepresentation();
    m_client->send(update, [self, epoch, finishAll](const BackendClient::Reply &reply) {
        if (!self)
            return finishAll(CloudFailure::backend(BackendError::signedOut()));
        self->m_profileSaveRunning = false;
        // An answer for an identity that is gone must not fill m_profile; the run is discarded and
        // its callers hear that they are signed out.
        if (self->m_identityEpoch != epoch) {
            self->discardSync();
            finishAll(CloudFailure::session(CloudSessionError::signedOut));
            return self->startProfileSave();
        }
        std::optional<BackendError> error;
        std::optional<CloudProfile> profile;
        if (const std::optional<QJsonObject> row = BackendClient::object(reply, &error)) {
            profile = CloudProfile::fromJson(*row);
            if (!profile)
                error = BackendError::unreadableAnswer();
        }
        if (!profile) {
            self->failSync(error->description());
            finishAll(CloudFailure::backend(*error));
        } else {
            // Takes the row the service sent back, not the body that was sent, so the profile
            // shows what was stored.
            self->m_profile = profile;
            self->m_accountEmail = profile->email;
            self->completeSync();
            finishAll(std::nullopt);
        }
        self->startProfileSave();
    });
}

// Fetches the actionable requests and splits them into those made to the user and those the user
// made. A failure keeps the lists of the last good answer and records the error. The completion
// runs in every case, also when the answer is dropped.
void CloudSession::refreshBorrowRequests(const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !m_userID)
        return finish();
    const QUuid userID = *m_userID;
    const quint64 epoch = m_identityEpoch;
    // With refreshes 4 and 5 both out the counter is 5, so the answer to 4 is dropped whichever
    // comes first.
    const quint64 number = ++m_latestBorrowRequestRefresh;
    QPointer<CloudSession> self(this);
    BorrowRequestService(*m_client).actionable(
        [self, userID, epoch, number, finish](const std::optional<QList<BorrowRequest>> &requests,
                                              const std::optional<BackendError> &error) {
            // Another account's requests, or an older answer than one already asked for, are dropped.
            if (self && self->m_identityEpoch == epoch && self->m_latestBorrowRequestRefresh == number) {
                if (!requests) {
                    self->recordFailure(error ? error->description() : QString());
                } else {
                    QList<BorrowRequest> incoming;
                    QList<BorrowRequest> sent;
                    for (const BorrowRequest &request : *requests) {
                        if (request.lenderID == userID)
                            incoming.append(request);
                        if (request.requesterID == userID)
                            sent.append(request);
                    }
                    for (const BorrowRequest &request : incoming) {
                        // An id is announced once and remembered until clearIdentity() empties the
                        // set, so further refreshes do not repeat the notification.
                        if (self->m_announcedBorrowRequestIDs.contains(request.id))
                            continue;
                        self->m_announcedBorrowRequestIDs.insert(request.id);
                        self->announce(uuidText(request.id), QStringLiteral("New lending request"),
                                       request.requesterName + QStringLiteral(" wants to borrow “") +
                                           request.bookTitle + QStringLiteral("”."));
                    }
                    self->m_borrowRequests = incoming;
                    self->m_sentBorrowRequests = sent;
                    emit self->borrowRequestsChanged();
                    emit self->changed();
                }
            }
            finish();
        });
}

// Sends the answer and refreshes whether or not it went through, so the lists follow what the
// service holds. The completion is handed on to that refresh. An error is recorded only while the
// identity is unchanged, so it does not show up under another account.
void CloudSession::respondToBorrowRequest(const BorrowRequest &request, bool accepted,
                                          const std::function<void()> &finished)
{
    if (!m_client)
        return orNothing(finished)();
    const quint64 epoch = m_identityEpoch;
    QPointer<CloudSession> self(this);
    BorrowRequestService(*m_client).respond(
        request.id, QString::fromLatin1(accepted ? BorrowRequest::accepted : BorrowRequest::declined),
        [self, epoch, finished](const std::optional<BackendError> &error) {
            if (!self)
                return orNothing(finished)();
            if (error && self->m_identityEpoch == epoch)
                self->recordFailure(error->description());
            self->refreshBorrowRequests(finished);
        });
}

void CloudSession::requestToBorrow(const QString &lenderEmail, const QString &bookTitle,
                                   const std::function<void(const std::optional<BackendError> &error)> &done)
{
    if (!m_client)
        return done(BackendError::signedOut());
    QPointer<CloudSession> self(this);
    // The service's callback keeps a copy of this poster and may call it after the session is
    // gone, hence the guarded pointer.
    BorrowRequestService(*m_client, [self](const QString &name, const QVariantMap &userInfo) {
        if (self)
            self->postNotification(name, userInfo);
    }).request(lenderEmail, bookTitle, done);
}

void CloudSession::postNotification(const QString &name, const QVariantMap &userInfo)
{
    emit notificationPosted(name, userInfo);
}

} // namespace tomekeeper

// Sync runs.

namespace tomekeeper {

QString CloudSession::coverUploadLedgerFolder() const
{
    if (!m_coverUploadLedgerFolder.isEmpty())
        return m_coverUploadLedgerFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("Cover Uploads"));
}

// Syncs the library and the friends' contacts as one counted run. A call made while such a run is
// in flight completes at once without waiting for it, so the completion alone does not mean that
// anything was synced.
void CloudSession::syncPersonalLibrary(ModelContext &context, const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !m_userID || m_isPersonalLibrarySyncing)
        return finish();
    const QUuid user = *m_userID;
    const StillCurrent stillCurrent = identityUnchanged();
    m_isPersonalLibrarySyncing = true;
    beginSync();

    QPointer<CloudSession> self(this);
    runPersonalSync(context, user, stillCurrent, [self, finish](const SyncOutcome &outcome) {
        if (self) {
            // The flag goes down before the waiters wake: pushBeforeSignOut() checks it again and
            // would otherwise queue itself once more, with this run no longer there to wake it.
            self->m_isPersonalLibrarySyncing = false;
            self->wakePersonalRunWaiters();
            self->closeSync(outcome);
        }
        finish();
    });
    // Friend invitations and borrow requests are refreshed by their own operations, beside the shared-loan
    // and borrow-request services that read their records.
}

void CloudSession::wakePersonalRunWaiters()
{
    std::vector<std::function<void()>> waiters;
    // Swapped out first, because a waiter may queue another while the loop runs; that one lands in
    // the member and not in the vector being walked.
    waiters.swap(m_personalRunWaiters);
    for (const std::function<void()> &waiter : waiters)
        waiter();
}

// Pushes the library ahead of sign-out and reports a failure only when the run failed; a stale run
// counts as none. It is not counted with beginSync(), and the flag raised by signOut() covers the
// status meanwhile.
void CloudSession::pushBeforeSignOut(ModelContext &context, Done then)
{
    if (!m_client || !m_userID)
        return then(std::nullopt);
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    // A run in flight finishes first, so the push never adopts the same rows beside it.
    if (m_isPersonalLibrarySyncing) {
        // Enters the method again instead of starting the push directly, because the user may have
        // changed or signed out during the wait and has to be checked anew.
        m_personalRunWaiters.push_back([self, contextGuard, then] {
            if (self && contextGuard)
                self->pushBeforeSignOut(*contextGuard, then);
            else
                then(std::nullopt);
        });
        return;
    }
    // Whoever changed the identity meanwhile has decided who is signed in; there is nothing left to push.
    runPersonalSync(context, *m_userID, identityUnchanged(), [then](const SyncOutcome &outcome) {
        then(outcome.kind == SyncOutcome::Kind::failed ? std::optional(CloudFailure::local(outcome.error))
                                                       : std::nullopt);
    });
}

// Gives a run a test to carry along. Taken at epoch 3, it holds until clearIdentity() or a
// different user makes it 4, and does not turn true again, since the epoch only grows. It is also
// false once the session is destroyed. It has to be taken when the work starts, not in a callback.
StillCurrent CloudSession::identityUnchanged()
{
    QPointer<CloudSession> self(this);
    return [self, epoch = m_identityEpoch] { return self && self->m_identityEpoch == epoch; };
}

// Syncs the library and, only if that is done, the friends' contacts, whose outcome then stands
// for the whole run. Counting the run and raising the flag are left to the callers.
void CloudSession::runPersonalSync(ModelContext &context, const QUuid &user, const StillCurrent &stillCurrent,
                                   SyncDone end)
{
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    // The service gets a plain pointer, so the copy held by the callback is what keeps the ledger
    // alive until the library part has ended.
    auto ledger = std::make_shared<CoverUploadLedger>(coverUploadLedgerFolder(), user);
    PersonalLibrarySyncService::sync(*m_client, user, context, ledger.get(), stillCurrent,
                                     [self, contextGuard, user, stillCurrent, end, ledger](const SyncOutcome &outcome) {
                                         if (outcome.kind != SyncOutcome::Kind::done)
                                             return end(outcome);
                                         // stillCurrent() is false once the session is gone, which
                                         // is why self is used below without a check of its own.
                                         if (!stillCurrent() || !contextGuard)
                                             return end(SyncOutcome::stale());
                                         FriendContactsSyncService::sync(*self->m_client, user, *contextGuard,
                                                                         stillCurrent, end);
                                     });
}

// Works like refreshBorrowRequests(), with a counter of its own. Pending invitations addressed to
// the user are kept, so those the user sent or has answered drop out. Success replaces the whole
// list; an error leaves it as it was.
void CloudSession::refreshFriendInvitations(const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !m_userID)
        return finish();
    const QUuid user = *m_userID;
    const quint64 epoch = m_identityEpoch;
    const quint64 number = ++m_invitationRefreshNumber;
    QPointer<CloudSession> self(this);
    FriendInvitationService(*m_client).invitations(
        [self, user, epoch, number, finish](const QList<FriendInvitation> &all,
                                            const std::optional<BackendError> &error) {
            // An older answer than the newest refresh started, or one for another account, is dropped.
            if (!self || self->m_identityEpoch != epoch || self->m_invitationRefreshNumber != number)
                return finish();
            if (error) {
                self->recordFailure(error->description());
                return finish();
            }
            QList<FriendInvitation> kept;
            for (const FriendInvitation &invitation : all) {
                if (invitation.recipientID == user && invitation.status == QLatin1String("pending"))
                    kept.append(invitation);
            }
            for (const FriendInvitation &invitation : kept) {
                if (self->m_announcedFriendInvitationIDs.contains(invitation.id))
                    continue;
                self->m_announcedFriendInvitationIDs.insert(invitation.id);
                self->announce(uuidText(invitation.id), QStringLiteral("New friend invitation"),
                               invitation.senderName + QStringLiteral(" wants to connect libraries with you."));
            }
            self->m_friendInvitations = kept;
            emit self->friendInvitationsChanged();
            emit self->changed();
            finish();
        });
}

// Unlike respondToBorrowRequest(), a failure goes to the caller and no refresh follows. After a
// success, done waits for the refresh but does not report its errors.
void CloudSession::respondToFriendInvitation(const FriendInvitation &invitation, bool accepted, Done done)
{
    if (!m_client)
        return done(CloudFailure::session(CloudSessionError::notConfigured));
    QPointer<CloudSession> self(this);
    FriendInvitationService(*m_client).respond(
        invitation.id, accepted,
        [self, done](const std::optional<FriendInvitation> &, const std::optional<BackendError> &error) {
            if (error)
                return done(CloudFailure::backend(*error));
            if (!self)
                return done(std::nullopt);
            self->refreshFriendInvitations([done] { done(std::nullopt); });
        });
}

void CloudSession::announce(const QString &identifier, const QString &title, const QString &body)
{
    if (m_notificationCenter)
        m_notificationCenter->showAfterAsking(identifier, {title, body, true});
}

// An absent contact, or one without an @, is no email address, so the method completes without a
// request. The completion carries no error, so callers go on either way.
void CloudSession::disconnectFriend(const std::optional<QString> &email, const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !email || !email->contains(QLatin1Char('@')))
        return finish();
    const quint64 epoch = m_identityEpoch;
    QPointer<CloudSession> self(this);
    FriendLibrarySyncService::disconnect(*m_client, *email,
                                         [self, epoch, finish](const std::optional<BackendError> &error) {
                                             // No run of its own: the counter of the runs in flight stays.
                                             if (self && error && self->m_identityEpoch == epoch)
                                                 self->recordFailure(error->description());
                                             finish();
                                         });
}

void CloudSession::syncFriendLibraries(ModelContext &context, const std::vector<Borrower *> &friends,
                                       const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    if (!m_client || !m_userID)
        return finish();
    const StillCurrent stillCurrent = identityUnchanged();
    beginSync();
    QPointer<CloudSession> self(this);
    FriendLibrarySyncService::sync(*m_client, context, friends, stillCurrent,
                                   [self, finish](const SyncOutcome &outcome) {
                                       if (self)
                                           self->closeSync(outcome);
                                       finish();
                                   });
}

// The friends follow whatever became of the library run, since a failed or skipped one calls back
// too. Only a lost session, a lost library or a changed identity ends the chain.
void CloudSession::syncLibraryThenFriends(ModelContext &context, const std::function<void()> &finished)
{
    const std::function<void()> finish = orNothing(finished);
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    syncPersonalLibrary(context, [self, contextGuard, stillCurrent = identityUnchanged(), finish] {
        if (!self || !contextGuard || !stillCurrent())
            return finish();
        // A failed fetch lists nobody.
        std::vector<Borrower *> listed = contextGuard->fetch<Borrower>();
        // The list is fetched after the library run, so it includes what that run changed; people
        // marked as removed are left out.
        std::erase_if(listed, [](const Borrower *person) { return person->isRemoved(); });
        self->syncFriendLibraries(*contextGuard, listed, finish);
    });
}

// The library is synced once the disconnect has ended, even if it failed or the contact was no
// address.
void CloudSession::followUpFriendRemoval(const std::optional<QString> &contact, ModelContext &context)
{
    QPointer<CloudSession> self(this);
    QPointer<ModelContext> contextGuard(&context);
    disconnectFriend(contact, [self, contextGuard] {
        if (self && contextGuard)
            self->syncPersonalLibrary(*contextGuard);
    });
}

} // namespace tomekeeper
