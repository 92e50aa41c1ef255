#pragma once

namespace tomekeeper {

class Book;
class ModelContext;

// Deleting a book always leaves a Recently Deleted snapshot behind.
class BookDeletionService {
public:
    // Keeps a snapshot, then deletes the book and, with it, all its loans. Never saves, and leaves
    // due-date reminders to the caller.
    static void deleteBook(Book &book, ModelContext &context);
};

} // namespace tomekeeper
