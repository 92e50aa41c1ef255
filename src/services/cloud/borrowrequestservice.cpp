/*
 * Sends borrow requests and answers to the backend, and works out which requests still need
 * attention. That list takes two fetches, one after the other: the requests are read, checked and
 * sorted, then the shared loans are read to drop accepted requests that already have a loan. An
 * unreadable row in either answer fails the whole list. Callers may use a temporary service, as
 * CloudSession does, so the callbacks hold the client or a copy of the poster, but not the service
 * itself.
 */
#include "services/cloud/borrowrequestservice.h"

#include "platform/backend/backendclient.h"
#include "services/cloud/backendrow.h"
#include "services/cloud/cloudsession.h"
#include "store/uuidtext.h"

#include <QSet>

namespace tomekeeper {

void BorrowRequestService::request(const QString &lenderEmail, const QString &bookTitle, Done done)
{
    const QJsonObject parameters{{QStringLiteral("p_lender_email"), lenderEmail},
                                 {QStringLiteral("p_book_title"), bookTitle}};
    m_client.send(RestRequest::rpc(QStringLiteral("create_borrow_request"), parameters).single(),
                  [post = m_post, bookTitle, done](const BackendClient::Reply &reply) {
                      std::optional<BackendError> error;
                      const std::optional<QJsonObject> row = BackendClient::object(reply, &error);
                      if (!row)
                          return done(error);
                      // The row is parsed only to prove that the answer is a real request; the
                      // notification goes out after that check, and before done.
                      if (!BorrowRequest::fromJson(*row))
                          return done(BackendError::unreadableAnswer());
                      if (post)
                          post(QString::fromLatin1(CloudSession::borrowRequestSentNotification),
                               {{QString::fromLatin1(CloudSession::bookTitleKey), bookTitle}});
                      done(std::nullopt);
                  });
}

QList<BorrowRequest> BorrowRequestService::actionableAmong(const QList<BorrowRequest> &requests,
                                                           const QJsonArray &sharedLoanRows, bool *valid)
{
    QSet<QUuid> answered;
    for (const QJsonValue &value : sharedLoanRows) {
        // The reader keeps a reference to the row, so the object needs a name and has to live as
        // long as the reader.
        const QJsonObject row = value.toObject();
        BackendRowReader read(row);
        const std::optional<QUuid> id = read.optionalUuid("borrow_request_id");
        // A value that is no object becomes an empty row, which reads as a loan without a request;
        // only the isObject() test catches it.
        if (!value.isObject() || !read.isValid()) {
            *valid = false;
            return {};
        }
        if (id)
            answered.insert(*id);
    }
    // With A pending, B and C accepted, D declined and a loan naming B, the result is A and C. The
    // order of the input is kept.
    QList<BorrowRequest> kept;
    for (const BorrowRequest &request : requests) {
        if (request.status == QLatin1String(BorrowRequest::pending) ||
            (request.status == QLatin1String(BorrowRequest::accepted) && !answered.contains(request.id)))
            kept.append(request);
    }
    *valid = true;
    return kept;
}

void BorrowRequestService::actionable(RequestsDone done)
{
    BackendClient &client = m_client;
    client.fetchAll(RestRequest::from(QStringLiteral("borrow_requests")).select().order(QStringLiteral("id")),
                    [&client, done](const QJsonArray &rows, const std::optional<BackendError> &error) {
                        if (error)
                            return done(std::nullopt, error);
                        std::optional<QList<BorrowRequest>> requests = BorrowRequest::listFromJson(rows);
                        if (!requests)
                            return done(std::nullopt, BackendError::unreadableAnswer());
                        // The id order served the fetch alone; this sets the order of the result,
                        // which the filter keeps.
                        sortNewestFirst(*requests, &BorrowRequest::createdAt);
                        // Loans are read after the requests, so a loan made between the two
                        // fetches still removes its request.
                        client.fetchAll(RestRequest::from(QStringLiteral("shared_loans"))
                                            .select(QStringLiteral("id,borrow_request_id"))
                                            .order(QStringLiteral("id")),
                                        [requests = *requests, done](const QJsonArray &loanRows,
                                                                     const std::optional<BackendError> &loanError) {
                                            if (loanError)
                                                return done(std::nullopt, loanError);
                                            bool valid = false;
                                            QList<BorrowRequest> kept = actionableAmong(requests, loanRows, &valid);
                                            if (!valid)
                                                return done(std::nullopt, BackendError::unreadableAnswer());
                                            done(kept, std::nullopt);
                                        });
                    });
}

void BorrowRequestService::respond(const QUuid &requestID, const QString &status, Done done)
{
    // The status is sent as given, and the answer is judged by its error alone.
    m_client.send(RestRequest::from(QStringLiteral("borrow_requests"))
                      .eq(QStringLiteral("id"), uuidText(requestID))
                      .update({{QStringLiteral("status"), status}})
                      .returnMinimal(),
                  [done](const BackendClient::Reply &reply) { done(reply.error); });
}

} // namespace tomekeeper
