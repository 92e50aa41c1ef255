/*
 * Decides by the loan link first and the loan's status second, so a record without a link is
 * returned locally whatever status is passed.
 */
#include "views/borrowed/borrowedloanactionpolicy.h"

namespace tomekeeper {

BorrowedLoanActionPolicy::Action BorrowedLoanActionPolicy::action(const std::optional<QUuid> &cloudLoanID,
                                                                  const std::optional<SharedLoanStatus> &sharedStatus)
{
    if (!cloudLoanID)
        return Action::LocalReturn;
    // An absent status equals neither value, so a loan that isn't known ends in DetachedReturn.
    if (sharedStatus == SharedLoanStatus::Active || sharedStatus == SharedLoanStatus::ReturnRequested)
        return Action::SharedReturn;
    return Action::DetachedReturn;
}

} // namespace tomekeeper
