/*
 * Keeps the signed-in account's shared loans in memory and runs the calls that change them. Each
 * call notes the user id and identity epoch, opens a sync token, asks SharedLoanService, and
 * checks both again in the answer before it touches the cache or the library. A share or a return
 * action that succeeds goes on to a refresh, so new loan states reach the cache by that one path.
 * Callbacks hold the store and the context through QPointer, since either may be destroyed while a
 * request is out.
 */
#include "services/cloud/sharedloanstore.h"

#include "models/book.h"
#include "models/loan.h"
#include "platform/backend/backendclient.h"
#include "platform/notifications/usernotificationcenter.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanmessage.h"
#include "services/cloud/sharedloanservice.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"

#include <QPointer>

namespace tomekeeper {

SharedLoanStore::SharedLoanStore(CloudSession &session, QObject *parent)
    : SharedLoanStore(session, nullptr, nullptr, parent)
{
}

// Whether there is a client is read once, here: the session must have its client before the store
// is built. The user id is taken as well, so the first change signal for the same account clears
// nothing.
SharedLoanStore::SharedLoanStore(CloudSession &session, ReminderService *reminders,
                                 UserNotificationCenter *notifications, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_reminders(reminders)
    , m_notifications(notifications)
    , m_hasOperations(session.client() != nullptr)
    , m_knownUserID(session.userID())
{
    connect(&m_session, &CloudSession::changed, this, &SharedLoanStore::identityChanged);
}

std::optional<SharedLoan> SharedLoanStore::loan(const std::optional<QUuid> &id) const
{
    if (!id)
        return std::nullopt;
    // The match is returned as a copy, so it stays usable after a refresh replaces the list.
    for (const SharedLoan &loan : m_loans) {
        if (loan.id == *id)
            return loan;
    }
    return std::nullopt;
}

void SharedLoanStore::dismissPresentedError(const QString &shown)
{
    // Tested in the order presentedErrorMessage shows them. If both hold the same text, only the
    // action's is cleared and the refresh's is shown next; if neither matches, a newer sentence
    // has taken its place and stays.
    if (m_actionErrorMessage == shown)
        m_actionErrorMessage.reset();
    else if (m_errorMessage == shown)
        m_errorMessage.reset();
    else
        return;
    emit changed();
}

void SharedLoanStore::identityChanged()
{
    // The session's signal may come for other reasons than a new account. Signing in or out counts
    // as a change too, because an absent id differs from a present one.
    if (m_session.userID() == m_knownUserID)
        return;
    m_knownUserID = m_session.userID();
    // Another account's titles, names and sentences must not stay on screen for this one.
    const bool hadAny = !m_loans.isEmpty() || m_errorMessage || m_actionErrorMessage;
    // Requests still out are left alone: their callbacks fail isCurrent and end their own sync
    // tokens as discarded.
    m_loans.clear();
    m_errorMessage.reset();
    m_actionErrorMessage.reset();
    if (hadAny)
        emit changed();
}

bool SharedLoanStore::isCurrent(const std::optional<QUuid> &userID, quint64 epoch) const
{
    // The first test is needed because two absent ids compare equal, which would pass a signed-out
    // session. The epoch is compared as well, since the id alone cannot tell two sign-ins of one
    // account apart.
    return m_session.userID() && m_session.userID() == userID && m_session.identityEpoch() == epoch;
}

quint64 SharedLoanStore::beginSync()
{
    // Pairs one beginSync of the session with one end. Whoever takes a token must hand it to
    // endSync on each path of its callback.
    const quint64 token = ++m_nextSyncToken;
    m_activeSyncTokens.insert(token);
    m_session.beginSync();
    return token;
}

void SharedLoanStore::endSync(quint64 token, End end, const QString &error)
{
    // A token that has already ended is no longer in the set, so a second call cannot report a
    // second end to the session.
    if (!m_activeSyncTokens.remove(token))
        return;
    switch (end) {
    case End::Complete:
        m_session.completeSync();
        break;
    case End::Fail:
        m_session.failSync(error);
        break;
    case End::Discard:
        m_session.discardSync();
        break;
    }
}

void SharedLoanStore::refresh(ModelContext &context, bool showSpinner, Finished finished)
{
    const std::optional<QUuid> userID = m_session.userID();
    // Has to come before the client is dereferenced below.
    if (!m_hasOperations || !userID) {
        if (finished)
            finished();
        return;
    }
    const quint64 epoch = m_session.identityEpoch();
    // Numbers the refreshes so that the newest wins. With 1 and 2 both out, the answer to 1 finds
    // 2 here and is discarded, whichever arrives first.
    const quint64 number = ++m_latestRefreshRequest;
    if (showSpinner) {
        const bool wasLoading = isLoading();
        // A set rather than a flag: when two spinner refreshes overlap, isLoading stays true until
        // both have ended. The signal is needed only when the set was empty before.
        m_spinnerRequests.insert(number);
        if (!wasLoading)
            emit changed();
    }
    const quint64 token = beginSync();
    QPointer<SharedLoanStore> self(this);
    QPointer<ModelContext> contextGuard(&context);
    SharedLoanService(*m_session.client())
        .fetchLoans([self, contextGuard, userID, epoch, number, token, finished](
                        const std::optional<QList<SharedLoan>> &loans, const std::optional<BackendError> &error) {
            // Once the store is gone there is nothing to update, and `finished` is not called.
            if (!self)
                return;
            const bool current = self->isCurrent(userID, epoch) && self->m_latestRefreshRequest == number;
            if (!loans) {
                const QString description = error ? error->description() : QString();
                // A refresh that was overtaken, or belongs to an earlier identity, fails silently:
                // its error would say nothing about the list now shown. The session gets the raw
                // description, the screen the sentence made from it.
                if (current) {
                    self->m_errorMessage = sharedLoanMessage(description);
                    self->endSync(token, End::Fail, description);
                } else {
                    self->endSync(token, End::Discard);
                }
            } else if (!current || !contextGuard) {
                self->endSync(token, End::Discard);
            } else {
                // Row security should answer only this account's loans; a project set up wrongly must not show
                // or reconcile another pair's.
                QList<SharedLoan> own;
                for (const SharedLoan &loan : *loans) {
                    if (loan.ownerID == *userID || loan.borrowerID == *userID)
                        own.append(loan);
                }
                // The cloud ids the library knew before reconciling. Collected first, because an
                // id that reconcile adds to a local loan would otherwise look old and its notice
                // would be skipped.
                QSet<QUuid> previous;
                if (const auto local = contextGuard->tryFetch<Loan>()) {
                    for (const Loan *loan : *local) {
                        if (loan->cloudLoanID())
                            previous.insert(*loan->cloudLoanID());
                    }
                }
                const std::optional<QString> failure =
                    SharedLoanReconciler::reconcile(own, *userID, *contextGuard, self->m_reminders, self->m_coverFetch);
                // On failure the cached list keeps its earlier contents and nothing is announced.
                if (failure) {
                    self->m_errorMessage = sharedLoanMessage(*failure);
                    self->endSync(token, End::Fail, *failure);
                } else {
                    // Replaced before the announcements, so an observer that reacts to one already
                    // finds the loan in the cache.
                    self->m_loans = own;
                    self->announceNewReturnRequests(own, *userID);
                    self->announceBorrowerRecordedLoans(own, *userID, previous);
                    self->m_errorMessage.reset();
                    self->endSync(token, End::Complete);
                }
            }
            // Reached by each outcome, discarded ones included, or the spinner would never stop.
            // Removing a number that was not inserted does nothing.
            self->m_spinnerRequests.remove(number);
            emit self->changed();
            if (finished)
                finished();
        });
}

void SharedLoanStore::requestReturn(const SharedLoan &loan, ModelContext &context, Finished finished)
{
    perform(loan, context, &SharedLoanService::requestReturn, std::move(finished));
}

void SharedLoanStore::markReturned(const SharedLoan &loan, ModelContext &context, Finished finished)
{
    perform(loan, context, &SharedLoanService::markReturned, std::move(finished));
}

bool SharedLoanStore::isBackAfterReturn(const QUuid &loanID) const
{
    // The action's own answer is not kept, so this reads the status that the refresh after it
    // cached. Asked before `finished`, or after that refresh failed, it still sees the old status
    // and is normally false.
    const std::optional<SharedLoan> shared = loan(loanID);
    return !m_actionErrorMessage && shared && shared->status == SharedLoanStatus::Returned;
}

void SharedLoanStore::shareLocalLoan(Loan &loan, const QString &borrowerEmail, ModelContext &context, Finished finished)
{
    // The mark is kept per loan, so different loans can be shared at the same time, unlike the
    // return actions.
    if (!m_hasOperations || !m_session.userID() || !loan.book() || m_sharingLoanIDs.contains(loan.id())) {
        if (finished)
            finished();
        return;
    }
    // Copied now, so the callback can remove the mark without reading the record, which may be
    // deleted by then.
    const QUuid loanID = loan.id();
    m_sharingLoanIDs.insert(loanID);
    emit changed();
    const std::optional<QUuid> userID = m_session.userID();
    const quint64 epoch = m_session.identityEpoch();
    const quint64 token = beginSync();
    QPointer<SharedLoanStore> self(this);
    QPointer<ModelContext> contextGuard(&context);
    // Records stay valid while their context lives, deleted or not.
    Loan *loanGuard = &loan;
    SharedLoanService(*m_session.client())
        .createLoan(borrowerEmail, *loan.book(), loan,
                    [self, contextGuard, loanGuard, loanID, userID, epoch, token,
                     finished](const std::optional<SharedLoan> &shared, const std::optional<BackendError> &error) {
                        if (!self)
                            return;
                        // Also handed to the refresh as its `finished`, so isSharing stays true
                        // until that refresh is over. The store is checked again because this may
                        // run much later than the answer.
                        const auto end = [self, loanID, finished] {
                            if (self) {
                                self->m_sharingLoanIDs.remove(loanID);
                                emit self->changed();
                            }
                            if (finished)
                                finished();
                        };
                        // The answer belongs to an account that has left: its loan id must not enter this library.
                        if (!self->isCurrent(userID, epoch) || !contextGuard || !loanGuard || loanGuard->isDeleted()) {
                            self->endSync(token, End::Discard);
                            return end();
                        }
                        // Covers a refused call and a failed save alike. Presence marks the
                        // failure, so an empty description still counts as one.
                        std::optional<QString> failure;
                        if (!shared) {
                            failure = error ? error->description() : QString();
                        } else {
                            // Must be set and saved before the refresh. The refresh then finds
                            // this id among the known ones; without it, the loan the user has just
                            // shared could be announced as recorded by the borrower.
                            loanGuard->setCloudLoanID(shared->id);
                            if (!contextGuard->save())
                                failure = contextGuard->lastError().description();
                        }
                        if (failure) {
                            self->endSync(token, End::Fail, *failure);
                            self->m_actionErrorMessage = sharedLoanMessage(*failure);
                            return end();
                        }
                        self->endSync(token, End::Complete);
                        self->refresh(*contextGuard, false, end);
                    });
}

// Runs either return action: `change` names the service method, the rest is the same. The loan in
// the answer is ignored, since the refresh that follows reads the new state.
void SharedLoanStore::perform(const SharedLoan &loan, ModelContext &context, LoanChange change, Finished finished)
{
    const std::optional<QUuid> userID = m_session.userID();
    // The active token is the lock that lets one action run at a time; it is released in `end`
    // below.
    if (!m_hasOperations || m_activeActionToken || !userID) {
        if (finished)
            finished();
        return;
    }
    const quint64 epoch = m_session.identityEpoch();
    const quint64 action = ++m_nextActionToken;
    m_activeActionToken = action;
    m_actionLoanID = loan.id;
    emit changed();
    const quint64 token = beginSync();
    QPointer<SharedLoanStore> self(this);
    QPointer<ModelContext> contextGuard(&context);
    SharedLoanService service(*m_session.client());
    (service.*change)(loan.id, [self, contextGuard, userID, epoch, token, finished](
                                   const std::optional<SharedLoan> &, const std::optional<BackendError> &failure) {
        if (!self)
            return;
        const std::optional<QString> error = failure ? std::optional(failure->description()) : std::nullopt;
        // Each path after the store check must go through here. If the token were not reset, no
        // later action could start.
        const auto end = [self, finished] {
            if (!self)
                return;
            self->m_activeActionToken.reset();
            self->m_actionLoanID.reset();
            emit self->changed();
            if (finished)
                finished();
        };
        if (!self->isCurrent(userID, epoch)) {
            self->endSync(token, End::Discard);
            return end();
        }
        if (error) {
            self->m_actionErrorMessage = sharedLoanMessage(*error);
            self->endSync(token, End::Fail, *error);
            return end();
        }
        self->endSync(token, End::Complete);
        // Cleared before the refresh, because isBackAfterReturn takes a remaining action error as
        // a sign that the return did not go through.
        self->m_actionErrorMessage.reset();
        // The backend has already made the change; without a library there is just nothing to
        // reconcile it into.
        if (!contextGuard)
            return end();
        self->refresh(*contextGuard, false, end);
    });
}

void SharedLoanStore::announceNewReturnRequests(const QList<SharedLoan> &loans, const QUuid &userID)
{
    for (const SharedLoan &loan : loans) {
        if (loan.borrowerID != userID || loan.status != SharedLoanStatus::ReturnRequested)
            continue;
        // The ids last as long as the store, also across a change of account, so repeated
        // refreshes announce a loan once.
        if (m_announcedReturnRequestIDs.contains(loan.id))
            continue;
        m_announcedReturnRequestIDs.insert(loan.id);
        m_session.postNotification(QString::fromLatin1(CloudSession::returnRequestedNotification),
                                   {{QString::fromLatin1(CloudSession::bookTitleKey), loan.title},
                                    {QString::fromLatin1(CloudSession::ownerNameKey), loan.ownerName}});
        notifyOnDesktop(QStringLiteral("return-request-") + uuidText(loan.id), QStringLiteral("Return requested"),
                        loan.ownerName + QStringLiteral(" asked for “") + loan.title + QStringLiteral("” back."));
    }
}

// Tells the owner about loans the borrower entered. For example, an open loan without a borrow
// request, whose id is in neither set, is announced once; at the next refresh the announced set
// holds it back.
void SharedLoanStore::announceBorrowerRecordedLoans(const QList<SharedLoan> &loans, const QUuid &userID,
                                                    const QSet<QUuid> &previousCloudLoanIDs)
{
    for (const SharedLoan &loan : loans) {
        if (loan.ownerID != userID || loan.borrowRequestID)
            continue;
        // A loan already closed when first seen needs no notice, as the book is not out.
        if (loan.status == SharedLoanStatus::Returned || loan.status == SharedLoanStatus::Cancelled)
            continue;
        if (previousCloudLoanIDs.contains(loan.id) || m_announcedBorrowedLoanIDs.contains(loan.id))
            continue;
        m_announcedBorrowedLoanIDs.insert(loan.id);
        m_session.postNotification(QString::fromLatin1(CloudSession::bookBorrowedNotification),
                                   {{QString::fromLatin1(CloudSession::bookTitleKey), loan.title},
                                    {QString::fromLatin1(CloudSession::borrowerNameKey), loan.borrowerName}});
        notifyOnDesktop(QStringLiteral("book-borrowed-") + uuidText(loan.id), QStringLiteral("Book borrowed"),
                        loan.borrowerName + QStringLiteral(" recorded that they borrowed “") + loan.title +
                            QStringLiteral("”. It is now in Lent Out."));
    }
}

void SharedLoanStore::notifyOnDesktop(const QString &identifier, const QString &title, const QString &body)
{
    // The body is plain text: the centre escapes it where the desktop renders markup.
    if (m_notifications)
        m_notifications->showAfterAsking(identifier, {title, body, true});
}

} // namespace tomekeeper
