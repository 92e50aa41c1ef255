/*
 * Gathers the entity descriptions of all the library's record types into one schema, built on the
 * first call and shared by later ones. It is given pointers, so the descriptions must outlive it.
 */
#include "models/libraryschema.h"

#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/loan.h"

namespace tomekeeper {

const Schema &LibrarySchema::schema()
{
    static const Schema schema{
        QStringLiteral("1.0.0"),
        {&Book::entityDescription(), &Borrower::entityDescription(), &Loan::entityDescription(),
         &BorrowedBook::entityDescription(), &FriendLibrary::entityDescription(), &FriendBook::entityDescription(),
         &DeletedBook::entityDescription()},
    };
    return schema;
}

} // namespace tomekeeper
