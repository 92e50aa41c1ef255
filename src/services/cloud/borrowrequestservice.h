#pragma once

#include "platform/backend/backenderror.h"
#include "services/cloud/borrowrequest.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tomekeeper {

class BackendClient;

// Sends, lists and answers borrow requests. Holds only the client and the poster of the sent-request
// notification; every answer arrives on the main thread.
class BorrowRequestService {
public:
    using Post = std::function<void(const QString &name, const QVariantMap &userInfo)>;
    using Done = std::function<void(const std::optional<BackendError> &error)>;
    using RequestsDone = std::function<void(const std::optional<QList<BorrowRequest>> &requests,
                                            const std::optional<BackendError> &error)>;

    explicit BorrowRequestService(BackendClient &client, Post post = {})
        : m_client(client)
        , m_post(std::move(post))
    {
    }

    // Asks the lender for the book; a second request for the same title returns the pending one.
    void request(const QString &lenderEmail, const QString &bookTitle, Done done);
    // The pending requests, and the accepted ones no shared loan names yet, newest first.
    void actionable(RequestsDone done);
    void respond(const QUuid &requestID, const QString &status, Done done);

    // The filter of `actionable` over lists already read.
    static QList<BorrowRequest> actionableAmong(const QList<BorrowRequest> &requests, const QJsonArray &sharedLoanRows,
                                                bool *valid);

private:
    BackendClient &m_client;
    Post m_post;
};

} // namespace tomekeeper
