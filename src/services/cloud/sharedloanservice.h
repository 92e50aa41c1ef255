#pragma once

#include "platform/backend/backenderror.h"
#include "services/cloud/sharedloan.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tomekeeper {

class BackendClient;
class Book;
class Loan;
struct BorrowRequest;

// Reads and changes the shared loans on the backend. Holds only the client; every answer arrives on the main
// thread. Values are sent as the caller gave them: the backend trims and compares e-mails itself.
class SharedLoanService {
public:
    using LoansDone =
        std::function<void(const std::optional<QList<SharedLoan>> &loans, const std::optional<BackendError> &error)>;
    using LoanDone =
        std::function<void(const std::optional<SharedLoan> &loan, const std::optional<BackendError> &error)>;

    explicit SharedLoanService(BackendClient &client)
        : m_client(client)
    {
    }

    // Every loan the account sees, newest lending first; one bad row fails the list. Signed out, nothing is
    // requested.
    void fetchLoans(LoansDone done);
    void createLoan(const QString &borrowerEmail, const Book &book, const Loan &loan, LoanDone done);
    void requestReturn(const QUuid &loanID, LoanDone done);
    void markReturned(const QUuid &loanID, LoanDone done);
    // Signed out, nothing is requested.
    void reportBorrowedBook(const QString &ownerEmail, const QString &title, const std::optional<QString> &author,
                            const QDateTime &checkoutDate, LoanDone done);
    void acceptBorrowRequest(const BorrowRequest &request, const Book &book, const Loan &loan, LoanDone done);

private:
    static void callSingle(BackendClient &client, const QString &procedure, const QJsonObject &parameters,
                           LoanDone done);
    static void whenSignedIn(BackendClient &client, std::function<void()> then,
                             const std::function<void(const BackendError &)> &fail);

    BackendClient &m_client;
};

} // namespace tomekeeper
