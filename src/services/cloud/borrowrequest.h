#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// One account asking another to lend it a book by title: a row of `borrow_requests`.
struct BorrowRequest {
    static constexpr const char *pending = "pending";
    static constexpr const char *accepted = "accepted";
    static constexpr const char *declined = "declined";

    QUuid id;
    QUuid lenderID;
    QUuid requesterID;
    QString requesterName;
    std::optional<QString> requesterEmail;
    QString bookTitle;
    // Plain text: a status the program does not know still reads, and is simply never actionable.
    QString status;
    QDateTime createdAt;

    static std::optional<BorrowRequest> fromJson(const QJsonObject &row);
    static std::optional<QList<BorrowRequest>> listFromJson(const QJsonArray &rows);
    QJsonObject toJson() const;
};

} // namespace tomekeeper
