/*
 * Converts a borrow request to and from its backend row, where the email may be missing and every
 * other column is required.
 */
#include "services/cloud/borrowrequest.h"

#include "services/cloud/backendrow.h"
#include "store/uuidtext.h"

namespace tomekeeper {

std::optional<BorrowRequest> BorrowRequest::fromJson(const QJsonObject &row)
{
    BackendRowReader read(row);
    BorrowRequest request;
    request.id = read.uuid("id");
    request.lenderID = read.uuid("lender_id");
    request.requesterID = read.uuid("requester_id");
    request.requesterName = read.text("requester_name");
    request.requesterEmail = read.optionalText("requester_email");
    request.bookTitle = read.text("book_title");
    request.status = read.text("status");
    request.createdAt = read.date("created_at");
    // Asked once, after all columns: a bad one has left an empty or default value in the request,
    // which must not get out.
    if (!read.isValid())
        return std::nullopt;
    return request;
}

std::optional<QList<BorrowRequest>> BorrowRequest::listFromJson(const QJsonArray &rows)
{
    return readBackendRows<BorrowRequest>(rows);
}

QJsonObject BorrowRequest::toJson() const
{
    QJsonObject row{{QStringLiteral("id"), uuidText(id)},
                    {QStringLiteral("lender_id"), uuidText(lenderID)},
                    {QStringLiteral("requester_id"), uuidText(requesterID)},
                    {QStringLiteral("requester_name"), requesterName}};
    // Left out when absent and not written as null or empty text; fromJson() reads the missing
    // column back as absent.
    if (requesterEmail)
        row.insert(QStringLiteral("requester_email"), *requesterEmail);
    row.insert(QStringLiteral("book_title"), bookTitle);
    row.insert(QStringLiteral("status"), status);
    // wireDate() writes UTC with milliseconds, a form that readWireDate() takes back.
    row.insert(QStringLiteral("created_at"), wireDate(createdAt));
    return row;
}

} // namespace tomekeeper
