#pragma once

#include <QString>

namespace tomekeeper {

// The one sentence a user sees for a failed cloud action: a backend refusal code found anywhere in the
// description (exact case) becomes its fixed explanation; any other description is kept as it is.
QString sharedLoanMessage(const QString &description);

} // namespace tomekeeper
