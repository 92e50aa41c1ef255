/*
 * Turns the text of a failed cloud action into a sentence for the user by searching it for known
 * backend codes.
 */
#include "services/cloud/sharedloanmessage.h"

namespace tomekeeper {

QString sharedLoanMessage(const QString &description)
{
    // Tested in this order: the first code found wins.
    static const struct {
        const char *code;
        const char *sentence;
    } sentences[] = {
        {"BORROWER_NOT_FOUND",
         "That email does not belong to a Quillory account yet. The local loan was saved; ask the borrower to sign "
         "in once, then use cloud sharing on a future loan."},
        {"CANNOT_LEND_TO_SELF",
         "You cannot create a shared loan with your own account. The local loan was still saved."},
        {"OWNER_NOT_FOUND",
         "That email does not belong to a Quillory account yet. Nothing was added, so you can correct the friend's "
         "email and try again."},
        {"OWNER_BOOK_NOT_FOUND",
         "That book is not in your friend's Quillory library yet, so it could not be added to their Lent Out list."},
        {"CANNOT_BORROW_FROM_SELF", "You cannot borrow a book from your own Quillory account."},
        {"LOAN_NOT_ACTIVE_OR_NOT_OWNED", "This loan is no longer active, or only its owner can request the return."},
        {"LOAN_NOT_RETURNABLE", "This loan has already been returned or cannot be changed."},
    };
    // No code in the table is contained in another, so the order matters just for a description
    // that holds two of them.
    for (const auto &entry : sentences) {
        // The code may stand anywhere in the text, so "error: LOAN_NOT_RETURNABLE (400)" still
        // gets its sentence.
        if (description.contains(QLatin1String(entry.code), Qt::CaseSensitive))
            return QString::fromUtf8(entry.sentence);
    }
    // An empty description also ends up here and comes back empty, so the caller must be ready for
    // that.
    return description;
}

} // namespace tomekeeper
