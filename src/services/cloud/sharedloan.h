#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// The state of a loan that both accounts see, with the raw values the backend stores.
enum class SharedLoanStatus { Active, ReturnRequested, Returned, Cancelled };

struct SharedLoanStatusText {
    static QString rawValue(SharedLoanStatus status);
    // Exact match only: no trimming, no case folding.
    static std::optional<SharedLoanStatus> fromRawValue(const QString &text);
};

// One loan shared between the lender's and the borrower's accounts: a row of `shared_loans`.
struct SharedLoan {
    QUuid id;
    std::optional<QUuid> borrowRequestID;
    QUuid ownerID;
    QUuid borrowerID;
    QUuid ownerLocalBookID;
    QUuid ownerLocalLoanID;
    QString title;
    std::optional<QString> author;
    QString ownerName;
    QString borrowerName;
    QDateTime checkoutDate;
    std::optional<QDateTime> dueDate;
    SharedLoanStatus status = SharedLoanStatus::Active;
    std::optional<QDateTime> returnRequestedAt;
    std::optional<QDateTime> returnedAt;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Absent when a required column is missing, null or of the wrong form; extra columns are ignored.
    static std::optional<SharedLoan> fromJson(const QJsonObject &row);
    // Every row or none: one bad row fails the list.
    static std::optional<QList<SharedLoan>> listFromJson(const QJsonArray &rows);
    QJsonObject toJson() const;
};

} // namespace tomekeeper
