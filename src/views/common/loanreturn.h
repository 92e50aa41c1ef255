#pragma once

namespace tomekeeper {

class LendingActions;
class Loan;
class UndoBanner;

// A local return from a screen with an undo banner: the copy comes back at once (LendingActions), and the
// banner offers Undo until its timer runs out. Nothing is saved here; automatic saving keeps both.
class LoanReturn {
public:
    LoanReturn() = delete;

    static void markReturned(Loan &loan, LendingActions &lending, UndoBanner &banner);
    static void undo(Loan &loan, LendingActions &lending, UndoBanner &banner);
};

} // namespace tomekeeper
