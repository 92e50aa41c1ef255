/*
 * Converts an account profile between its backend row and the typed struct. Reading is strict: a
 * missing required field or a wrong type rejects the whole row.
 */
#include "services/cloudprofile.h"

#include "store/uuidtext.h"

#include <cmath>

namespace tomekeeper {

namespace {

// A missing key and null both mean absent. Another type clears `valid`, which the caller checks
// once after reading both texts.
std::optional<QString> optionalText(const QJsonObject &row, const char *key, bool *valid)
{
    const QJsonValue value = row.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        *valid = false;
    return value.toString();
}

} // namespace

std::optional<CloudProfile> CloudProfile::fromJson(const QJsonObject &row)
{
    const QJsonValue id = row.value(QStringLiteral("user_id"));
    const QJsonValue email = row.value(QStringLiteral("email"));
    const QJsonValue weeks = row.value(QStringLiteral("default_loan_weeks"));
    if (!id.isString() || !email.isString() || !weeks.isDouble())
        return std::nullopt;
    const double weekCount = weeks.toDouble();
    // JSON numbers arrive as doubles: 3.0 becomes 3 weeks, 2.5 rejects the row.
    if (weekCount != std::floor(weekCount))
        return std::nullopt;
    CloudProfile profile;
    profile.userID = QUuid::fromString(id.toString());
    // Text that is not a UUID parses to the null id.
    if (profile.userID.isNull())
        return std::nullopt;
    profile.email = email.toString();
    profile.defaultLendingWeeks = qint64(weekCount);
    bool valid = true;
    profile.displayName = optionalText(row, "display_name", &valid);
    profile.libraryName = optionalText(row, "library_name", &valid);
    if (!valid)
        return std::nullopt;
    return profile;
}

QJsonObject CloudProfile::toJson() const
{
    QJsonObject row{{QStringLiteral("user_id"), uuidText(userID)},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("default_loan_weeks"), defaultLendingWeeks}};
    // Absent names are left out rather than written as null; fromJson reads both as absent.
    if (displayName)
        row.insert(QStringLiteral("display_name"), *displayName);
    if (libraryName)
        row.insert(QStringLiteral("library_name"), *libraryName);
    return row;
}

} // namespace tomekeeper
