#pragma once

#include "services/cloud/sharedloan.h"
#include "services/cloud/sharedloanreconciler.h"
#include "services/cloud/sharedloanservice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

class CloudSession;
class Loan;
class ModelContext;
class ReminderService;
class UserNotificationCenter;

// The cache of loans shared with other accounts, bound to the one cloud session. A refresh fetches them,
// reconciles them into the local library, publishes them and announces what the other account did; only the
// newest refresh started under the same signed-in identity may publish. One return action runs at a time.
// Without a backend client it has no loans and every operation ends at once.
class SharedLoanStore : public QObject {
    Q_OBJECT

public:
    using Finished = std::function<void()>;

    explicit SharedLoanStore(CloudSession &session, QObject *parent = nullptr);
    // `reminders` are cancelled when a loan comes back; `notifications` show the notices on the desktop.
    // Either may be null.
    SharedLoanStore(CloudSession &session, ReminderService *reminders, UserNotificationCenter *notifications,
                    QObject *parent = nullptr);

    CloudSession &cloudSession() const { return m_session; }

    // Newest lending first, as the last successful current refresh read them.
    const QList<SharedLoan> &loans() const { return m_loans; }
    bool isLoading() const { return !m_spinnerRequests.isEmpty(); }
    // The cached shared loan with this id; absent for a local record or a loan not in the cache.
    std::optional<SharedLoan> loan(const std::optional<QUuid> &id) const;
    // The loan whose action is in flight, if any.
    const std::optional<QUuid> &actionLoanID() const { return m_actionLoanID; }
    const std::optional<QString> &actionErrorMessage() const { return m_actionErrorMessage; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // What a screen's alert shows: the action's sentence first, then the refresh's.
    std::optional<QString> presentedErrorMessage() const
    {
        return m_actionErrorMessage ? m_actionErrorMessage : m_errorMessage;
    }
    // Clears only the sentence that was on screen, whichever of the two it was by the time the alert closed.
    void dismissPresentedError(const QString &shown);

    // `finished` runs when the refresh has ended, whatever its outcome (at once when it cannot start).
    void refresh(ModelContext &context, bool showSpinner, Finished finished = {});
    // Refused while another action runs, for any loan. On success a refresh follows before `finished`.
    void requestReturn(const SharedLoan &loan, ModelContext &context, Finished finished = {});
    void markReturned(const SharedLoan &loan, ModelContext &context, Finished finished = {});
    // Once markReturned has finished: whether it went through and the cached loan now reads as returned, the
    // sign that the record on this computer may close too.
    bool isBackAfterReturn(const QUuid &loanID) const;

    // Turns a local loan into one the borrower's account sees too, then refreshes. A second press for the same
    // loan while its call runs is ignored; the backend returns the open shared loan of a loan sent before.
    void shareLocalLoan(Loan &loan, const QString &borrowerEmail, ModelContext &context, Finished finished = {});
    bool isSharing(const QUuid &loanID) const { return m_sharingLoanIDs.contains(loanID); }

    void setCoverFetchForTesting(SharedLoanReconciler::CoverFetch fetch) { m_coverFetch = std::move(fetch); }
    // Screens' tests show cached loans without a backend.
    void setLoansForTesting(QList<SharedLoan> loans)
    {
        m_loans = std::move(loans);
        emit changed();
    }

signals:
    // Any field above changed.
    void changed();

private:
    enum class End { Complete, Fail, Discard };
    // One of the service's calls that change a shared loan by its id.
    using LoanChange = void (SharedLoanService::*)(const QUuid &loanID, SharedLoanService::LoanDone done);

    void perform(const SharedLoan &loan, ModelContext &context, LoanChange change, Finished finished);
    quint64 beginSync();
    void endSync(quint64 token, End end, const QString &error = {});
    bool isCurrent(const std::optional<QUuid> &userID, quint64 epoch) const;
    void identityChanged();

    void announceNewReturnRequests(const QList<SharedLoan> &loans, const QUuid &userID);
    void announceBorrowerRecordedLoans(const QList<SharedLoan> &loans, const QUuid &userID,
                                       const QSet<QUuid> &previousCloudLoanIDs);
    void notifyOnDesktop(const QString &identifier, const QString &title, const QString &body);

    CloudSession &m_session;
    ReminderService *m_reminders = nullptr;
    UserNotificationCenter *m_notifications = nullptr;
    bool m_hasOperations = false;
    SharedLoanReconciler::CoverFetch m_coverFetch;

    QList<SharedLoan> m_loans;
    std::optional<QUuid> m_actionLoanID;
    std::optional<QString> m_actionErrorMessage;
    std::optional<QString> m_errorMessage;
    std::optional<QUuid> m_knownUserID;

    quint64 m_latestRefreshRequest = 0;
    QSet<quint64> m_spinnerRequests;
    quint64 m_nextActionToken = 0;
    std::optional<quint64> m_activeActionToken;
    quint64 m_nextSyncToken = 0;
    QSet<quint64> m_activeSyncTokens;
    QSet<QUuid> m_sharingLoanIDs;
    QSet<QUuid> m_announcedReturnRequestIDs;
    QSet<QUuid> m_announcedBorrowedLoanIDs;
};

} // namespace tomekeeper
