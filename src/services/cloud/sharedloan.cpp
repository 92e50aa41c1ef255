/*
 * Converts one shared loan between its backend JSON row and a SharedLoan value. Reading pulls the
 * columns through one BackendRowReader and judges the row at the end, so a caller gets a complete
 * loan or nothing. Writing uses the same column names and leaves out optional values that are not
 * set. Both directions take the status words from rawValue, so their spelling lives in one place.
 */
#include "services/cloud/sharedloan.h"

#include "services/cloud/backendrow.h"
#include "store/uuidtext.h"

namespace tomekeeper {

QString SharedLoanStatusText::rawValue(SharedLoanStatus status)
{
    switch (status) {
    case SharedLoanStatus::Active:
        return QStringLiteral("active");
    case SharedLoanStatus::ReturnRequested:
        return QStringLiteral("return_requested");
    case SharedLoanStatus::Returned:
        return QStringLiteral("returned");
    case SharedLoanStatus::Cancelled:
        return QStringLiteral("cancelled");
    }
    // The switch has no default label, so a compiler can warn when a new status is added without
    // its text.
    return {};
}

std::optional<SharedLoanStatus> SharedLoanStatusText::fromRawValue(const QString &text)
{
    // Inverts rawValue by trying each status, so a new status must join this list too or its rows
    // stop parsing. "returned" fails against the first two and matches the third; "Returned"
    // matches none.
    for (SharedLoanStatus status : {SharedLoanStatus::Active, SharedLoanStatus::ReturnRequested,
                                    SharedLoanStatus::Returned, SharedLoanStatus::Cancelled}) {
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

std::optional<SharedLoan> SharedLoan::fromJson(const QJsonObject &row)
{
    BackendRowReader read(row);
    SharedLoan loan;
    loan.id = read.uuid("id");
    loan.borrowRequestID = read.optionalUuid("borrow_request_id");
    loan.ownerID = read.uuid("owner_id");
    loan.borrowerID = read.uuid("borrower_id");
    loan.ownerLocalBookID = read.uuid("owner_local_book_id");
    loan.ownerLocalLoanID = read.uuid("owner_local_loan_id");
    loan.title = read.text("title");
    loan.author = read.optionalText("author");
    loan.ownerName = read.text("owner_name");
    loan.borrowerName = read.text("borrower_name");
    loan.checkoutDate = read.date("checkout_date");
    loan.dueDate = read.optionalDate("due_date");
    const std::optional<SharedLoanStatus> status = SharedLoanStatusText::fromRawValue(read.text("status"));
    loan.returnRequestedAt = read.optionalDate("return_requested_at");
    loan.returnedAt = read.optionalDate("returned_at");
    loan.createdAt = read.date("created_at");
    loan.updatedAt = read.date("updated_at");
    // The reader is asked once, after the last column. An unknown status rejects the row as well,
    // because the field's default would otherwise pass it off as Active.
    if (!read.isValid() || !status)
        return std::nullopt;
    loan.status = *status;
    return loan;
}

std::optional<QList<SharedLoan>> SharedLoan::listFromJson(const QJsonArray &rows)
{
    return readBackendRows<SharedLoan>(rows);
}

QJsonObject SharedLoan::toJson() const
{
    QJsonObject row;
    row.insert(QStringLiteral("id"), uuidText(id));
    // An unset value leaves its key out instead of writing null; author, due date and the two
    // return dates follow the same rule.
    if (borrowRequestID)
        row.insert(QStringLiteral("borrow_request_id"), uuidText(*borrowRequestID));
    row.insert(QStringLiteral("owner_id"), uuidText(ownerID));
    row.insert(QStringLiteral("borrower_id"), uuidText(borrowerID));
    row.insert(QStringLiteral("owner_local_book_id"), uuidText(ownerLocalBookID));
    row.insert(QStringLiteral("owner_local_loan_id"), uuidText(ownerLocalLoanID));
    row.insert(QStringLiteral("title"), title);
    if (author)
        row.insert(QStringLiteral("author"), *author);
    row.insert(QStringLiteral("owner_name"), ownerName);
    row.insert(QStringLiteral("borrower_name"), borrowerName);
    row.insert(QStringLiteral("checkout_date"), wireDate(checkoutDate));
    if (dueDate)
        row.insert(QStringLiteral("due_date"), wireDate(*dueDate));
    row.insert(QStringLiteral("status"), SharedLoanStatusText::rawValue(status));
    if (returnRequestedAt)
        row.insert(QStringLiteral("return_requested_at"), wireDate(*returnRequestedAt));
    if (returnedAt)
        row.insert(QStringLiteral("returned_at"), wireDate(*returnedAt));
    row.insert(QStringLiteral("created_at"), wireDate(createdAt));
    row.insert(QStringLiteral("updated_at"), wireDate(updatedAt));
    return row;
}

} // namespace tomekeeper
