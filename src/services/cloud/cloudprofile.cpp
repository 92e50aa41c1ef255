/*
 * Converts the account's profile to and from its backend row, where the two names may be missing.
 */
#include "services/cloud/cloudprofile.h"

#include "services/cloud/backendrow.h"
#include "store/uuidtext.h"

namespace tomekeeper {

std::optional<CloudProfile> CloudProfile::fromJson(const QJsonObject &row)
{
    BackendRowReader read(row);
    CloudProfile profile;
    profile.userID = read.uuid("user_id");
    profile.email = read.text("email");
    // Required, so a row without it is refused and does not fall back to the 26 of the struct. Any
    // whole number passes; its range is not checked here.
    profile.defaultLendingWeeks = read.wholeNumber("default_loan_weeks");
    profile.displayName = read.optionalText("display_name");
    profile.libraryName = read.optionalText("library_name");
    if (!read.isValid())
        return std::nullopt;
    return profile;
}

QJsonObject CloudProfile::toJson() const
{
    QJsonObject row{{QStringLiteral("user_id"), uuidText(userID)},
                    {QStringLiteral("email"), email},
                    {QStringLiteral("default_loan_weeks"), defaultLendingWeeks}};
    // Absent names are left out of the object, which fromJson() reads back as absent.
    if (displayName)
        row.insert(QStringLiteral("display_name"), *displayName);
    if (libraryName)
        row.insert(QStringLiteral("library_name"), *libraryName);
    return row;
}

} // namespace tomekeeper
