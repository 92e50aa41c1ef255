#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// The account's row of `profiles`.
struct CloudProfile {
    QUuid userID;
    QString email;
    std::optional<QString> displayName;
    std::optional<QString> libraryName;
    qint64 defaultLendingWeeks = 26;

    // Absent when a required column is missing or null, or a value has the wrong type.
    static std::optional<CloudProfile> fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    friend bool operator==(const CloudProfile &, const CloudProfile &) = default;
};

} // namespace tomekeeper
