/*
 * Deletes a book while keeping a DeletedBook record of its identifier, title, author, cover and
 * time of deletion.
 */
#include "models/bookdeletionservice.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "store/modelcontext.h"

namespace tomekeeper {

void BookDeletionService::deleteBook(Book &book, ModelContext &context)
{
    context.insert(std::make_unique<DeletedBook>(book.id(), DayCalendar::current().now(), book.title(), book.author(),
                                                 book.coverImageData()));
    // Comes last because the record above is filled from book.
    context.remove(book);
}

} // namespace tomekeeper
