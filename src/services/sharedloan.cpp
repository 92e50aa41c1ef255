/*
 * Maps a shared loan's status to the text the backend stores and back, with the switch in rawValue
 * as the one table for both directions.
 */
#include "services/sharedloan.h"

#include <array>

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
    return {};
}

std::optional<SharedLoanStatus> SharedLoanStatusText::fromRawValue(const QString &text)
{
    // A status left out of this list would still be written by rawValue but would read back as
    // absent.
    for (SharedLoanStatus status : {SharedLoanStatus::Active, SharedLoanStatus::ReturnRequested,
                                    SharedLoanStatus::Returned, SharedLoanStatus::Cancelled}) {
        // The match is exact, so "Active" with a capital is not recognised.
        if (rawValue(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace tomekeeper
