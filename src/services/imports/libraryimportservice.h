#pragma once

#include "services/imports/libraryshareservice.h"
#include "services/imports/parsedbookentry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tomekeeper {

class Book;
class BorrowedBook;
class FriendBook;
class FriendLibrary;
class ModelContext;

// Stores book lists read from files: as owned books, or as a friend's library with the friend added to the
// people list. Every way in applies the duplicate-title rule, so a list imported twice adds nothing the
// second time. Main thread; nothing here saves the context.
class LibraryImportService {
public:
    LibraryImportService() = delete;

    struct FriendLibraryImport {
        FriendLibrary *library = nullptr;
        std::vector<FriendBook *> books; // those created, in list order
        bool addedToPeople = false;
    };

    // A list stored a slice at a time, so that a screen can show how far it has got and keep drawing: each
    // step first compares the books already there, then stores entries, `units` of both together. The
    // outcome is that of importIntoOwnLibrary or insertFriendBooks for the same list, which run one to the
    // end. The entries, the context and the library must outlive it.
    class ListInsertion {
    public:
        static ListInsertion intoOwnLibrary(const std::vector<ParsedBookEntry> &entries, ModelContext &context);
        static ListInsertion intoFriendLibrary(const std::vector<ParsedBookEntry> &entries, FriendLibrary &library,
                                               ModelContext &context);
        ListInsertion(ListInsertion &&) noexcept;
        ListInsertion &operator=(ListInsertion &&) noexcept;
        ~ListInsertion();

        // True once every unit is done.
        bool step(size_t units);
        bool isDone() const;
        size_t done() const;
        size_t total() const;
        // Those created so far, in list order: owned books, or the friend library's.
        const std::vector<Book *> &createdBooks() const;
        const std::vector<FriendBook *> &createdFriendBooks() const;

    private:
        struct State;
        explicit ListInsertion(std::unique_ptr<State> state);
        std::unique_ptr<State> m;
    };

    // Title and author words with case and diacritics folded and punctuation dropped.
    static QStringList canonicalWords(const std::optional<QString> &text);

    // The owned books created, in list order; entries that match an owned book or an earlier entry are
    // skipped, and the book they match is left as it is.
    static std::vector<Book *> importIntoOwnLibrary(const std::vector<ParsedBookEntry> &entries, ModelContext &context);
    static std::vector<FriendBook *> insertFriendBooks(const std::vector<ParsedBookEntry> &entries,
                                                       FriendLibrary &library, ModelContext &context);
    // True when a new person was created; an existing one of that name only gains a missing contact.
    static bool addFriendToPeople(const QString &name, const std::optional<QString> &email, ModelContext &context);
    // Replaces every friend library of that name with a new one without books, under the name and e-mail
    // trimmed (a blank e-mail as none): the start of createFriendLibrary.
    static FriendLibrary *replaceFriendLibrary(const QString &name, const std::optional<QString> &email,
                                               ModelContext &context);
    // Replaces every friend library of that name.
    static FriendLibraryImport createFriendLibrary(const QString &name, const std::optional<QString> &email,
                                                   const std::vector<ParsedBookEntry> &entries, ModelContext &context);
    // Replaces the friend library with the file's identifier.
    static FriendLibraryImport importStructuredFriendLibrary(const LibraryShareService::ParsedLibrary &parsed,
                                                             ModelContext &context);

    // Fill-ins of covers and details after an import. This edition has no source to look them up in, so
    // they change nothing; each still walks its list on the main thread, one book per event-loop turn, and
    // fetchOwnBookDetails calls onDone at the end.
    static void fetchOwnBookDetails(const std::vector<Book *> &books, std::function<void()> onDone = {});
    static void fetchFriendBookCovers(const std::vector<FriendBook *> &books);
    static void fetchBorrowedBookCovers(const std::vector<BorrowedBook *> &books);
};

} // namespace tomekeeper
