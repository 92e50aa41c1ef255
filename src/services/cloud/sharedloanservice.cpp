/*
 * Sends the shared loan calls to the backend and hands each answer to a callback as loans or as an
 * error. Fetching loans and reporting a borrowed book check the session first through
 * whenSignedIn; the other calls go straight to callSingle, which the report also ends in. Answers
 * are parsed by SharedLoan, so a row it rejects becomes an unreadable-answer error instead of a
 * half-filled loan. Nothing here changes local records; SharedLoanReconciler does that from the
 * fetched list.
 */
#include "services/cloud/sharedloanservice.h"

#include "models/book.h"
#include "models/loan.h"
#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "services/cloud/borrowrequest.h"
#include "store/uuidtext.h"

namespace tomekeeper {

// Runs either `then` or `fail` for a session answer, not both. A failed session check and a
// missing user both end in `fail`, the latter as a signed-out error, so callers need one error
// path.
void SharedLoanService::whenSignedIn(BackendClient &client, std::function<void()> then,
                                     const std::function<void(const BackendError &)> &fail)
{
    client.currentSession(
        [then = std::move(then), fail](const std::optional<AuthUser> &user, const std::optional<BackendError> &error) {
            if (error)
                return fail(*error);
            if (!user)
                return fail(BackendError::signedOut());
            then();
        });
}

void SharedLoanService::fetchLoans(LoansDone done)
{
    // The callbacks capture the client and not `this`, so the client must still exist when the
    // answers arrive.
    BackendClient &client = m_client;
    whenSignedIn(
        client,
        [&client, done] {
            // The id order requested here is not what the caller sees: the parsed list is sorted
            // again by checkout date, newest first.
            RestRequest request =
                RestRequest::from(QStringLiteral("shared_loans")).select().order(QStringLiteral("id"));
            client.fetchAll(request, [done](const QJsonArray &rows, const std::optional<BackendError> &error) {
                if (error)
                    return done(std::nullopt, error);
                std::optional<QList<SharedLoan>> loans = SharedLoan::listFromJson(rows);
                if (!loans)
                    return done(std::nullopt, BackendError::unreadableAnswer());
                sortNewestFirst(*loans, &SharedLoan::checkoutDate);
                done(loans, std::nullopt);
            });
        },
        [done](const BackendError &error) { done(std::nullopt, error); });
}

// Takes the client as a parameter so that callbacks can use it without the service object. The
// call expects one row back, and `done` gets that row as a loan.
void SharedLoanService::callSingle(BackendClient &client, const QString &procedure, const QJsonObject &parameters,
                                   LoanDone done)
{
    client.send(RestRequest::rpc(procedure, parameters).single(), [done](const BackendClient::Reply &reply) {
        std::optional<BackendError> error;
        const std::optional<QJsonObject> row = BackendClient::object(reply, &error);
        // With no usable object, the error filled in by BackendClient::object is passed on. An
        // object that arrives but does not parse as a loan gets the unreadable-answer error below.
        if (!row)
            return done(std::nullopt, error);
        const std::optional<SharedLoan> loan = SharedLoan::fromJson(*row);
        if (!loan)
            return done(std::nullopt, BackendError::unreadableAnswer());
        done(loan, std::nullopt);
    });
}

void SharedLoanService::createLoan(const QString &borrowerEmail, const Book &book, const Loan &loan, LoanDone done)
{
    // The local book and loan ids go along because the reconciler later finds the lender's records
    // by the ids a shared loan carries.
    QJsonObject parameters{{QStringLiteral("p_borrower_email"), borrowerEmail},
                           {QStringLiteral("p_owner_local_book_id"), uuidText(book.id())},
                           {QStringLiteral("p_owner_local_loan_id"), uuidText(loan.id())},
                           {QStringLiteral("p_title"), book.title()},
                           {QStringLiteral("p_checkout_date"), wireDate(loan.checkoutDate())}};
    // An author or due date that is not set is left out of the call, not sent as null.
    if (book.author())
        parameters.insert(QStringLiteral("p_author"), *book.author());
    if (loan.dueDate())
        parameters.insert(QStringLiteral("p_due_date"), wireDate(*loan.dueDate()));
    callSingle(m_client, QStringLiteral("create_shared_loan"), parameters, std::move(done));
}

void SharedLoanService::requestReturn(const QUuid &loanID, LoanDone done)
{
    callSingle(m_client, QStringLiteral("request_shared_loan_return"),
               {{QStringLiteral("p_loan_id"), uuidText(loanID)}}, std::move(done));
}

void SharedLoanService::markReturned(const QUuid &loanID, LoanDone done)
{
    // The local loan stays open here; the reconciler closes it when it meets the shared loan with
    // the status Returned.
    callSingle(m_client, QStringLiteral("mark_shared_loan_returned"), {{QStringLiteral("p_loan_id"), uuidText(loanID)}},
               std::move(done));
}

void SharedLoanService::reportBorrowedBook(const QString &ownerEmail, const QString &title,
                                           const std::optional<QString> &author, const QDateTime &checkoutDate,
                                           LoanDone done)
{
    // Unlike createLoan, this sends no local book or loan id: the caller is the borrower and names
    // the owner by email.
    QJsonObject parameters{{QStringLiteral("p_owner_email"), ownerEmail},
                           {QStringLiteral("p_title"), title},
                           {QStringLiteral("p_checkout_date"), wireDate(checkoutDate)}};
    if (author)
        parameters.insert(QStringLiteral("p_author"), *author);
    BackendClient &client = m_client;
    // Parameters and callback are captured by copy, since the session answer may come after this
    // function has returned.
    whenSignedIn(
        client,
        [&client, parameters, done] { callSingle(client, QStringLiteral("report_borrowed_book"), parameters, done); },
        [done](const BackendError &error) { done(std::nullopt, error); });
}

void SharedLoanService::acceptBorrowRequest(const BorrowRequest &request, const Book &book, const Loan &loan,
                                            LoanDone done)
{
    // The request id stands in for the borrower's email, title and author that createLoan sends.
    // The book and loan ids are again those of the lender's local records.
    QJsonObject parameters{{QStringLiteral("p_request_id"), uuidText(request.id)},
                           {QStringLiteral("p_owner_local_book_id"), uuidText(book.id())},
                           {QStringLiteral("p_owner_local_loan_id"), uuidText(loan.id())},
                           {QStringLiteral("p_checkout_date"), wireDate(loan.checkoutDate())}};
    if (loan.dueDate())
        parameters.insert(QStringLiteral("p_due_date"), wireDate(*loan.dueDate()));
    callSingle(m_client, QStringLiteral("accept_borrow_request"), parameters, std::move(done));
}

} // namespace tomekeeper
