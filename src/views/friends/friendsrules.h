#pragma once

#include "services/imports/libraryshareservice.h"
#include "services/imports/parsedbookentry.h"
#include "store/fetchdescriptor.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace tomekeeper {

class Book;
class Borrower;
class FriendLibrary;
class ModelContext;
class Preferences;

// What the Friends screen derives from the people and the friend libraries, its texts, and the work its
// actions do on the records and files. No widgets: the screen draws what these give.
class FriendsRules {
public:
    FriendsRules() = delete;

    // The people and the libraries in the screen's order: by name in the user's locale, case ignored.
    static FetchDescriptor<Borrower> peopleByName();
    static FetchDescriptor<FriendLibrary> librariesByName();
    // The libraries some visible person owns; the others stay stored but are not shown.
    static std::vector<FriendLibrary *> visibleLibraries(const std::vector<FriendLibrary *> &libraries,
                                                         const std::vector<Borrower *> &visible);
    // The visible people no shown library belongs to.
    static std::vector<Borrower *> friendsWithoutLibraries(const std::vector<Borrower *> &visible,
                                                           const std::vector<FriendLibrary *> &shownLibraries);
    // The action bar and "No Friends Yet" replace the list when there is nothing to list.
    static bool showsEmptyState(const std::vector<FriendLibrary *> &shownLibraries,
                                const std::vector<Borrower *> &visible)
    {
        return shownLibraries.empty() && visible.empty();
    }

    // Makes sure every library has a person of its name (a removed one counts); the results are not saved.
    static void addLibraryOwnersToPeople(const std::vector<FriendLibrary *> &libraries, ModelContext &context);
    // Only the imported copy goes; the person stays.
    static void removeLibrary(FriendLibrary &library, ModelContext &context);

    // Texts of the screen.
    static QString bookCountText(qsizetype count);
    static QString sharedText(const FriendLibrary &library);
    static QString editTitle(const Borrower &person);
    static QString removeFriendMenuTitle(const Borrower &person);
    static QString removeLibraryMenuTitle(const FriendLibrary &library);
    static QString removeLibraryQuestion(const FriendLibrary &library);
    static QString removeLibraryMessage();
    static QString removeFriendQuestion(const Borrower &person);
    static QString removeFriendMessage();

    // Sharing and importing files.
    static QString emptyLibraryMessage();
    static QString proposedFileName(const Preferences &preferences);
    // The books written to the shared file: the owned ones, not the wishlist.
    static std::vector<Book *> myBooks(ModelContext &context);
    // The library file written whole or not at all; absent on success, else the alert's text.
    static std::optional<QString> writeLibraryFile(const QString &path, const QString &text);
    static QString savedText(const QString &path);

    // What a chosen file holds: the program's own library file, a plain book list, or the alert's text.
    struct BookList {
        QString fileName;
        std::vector<ParsedBookEntry> entries;
    };
    using FileContents = std::variant<LibraryShareService::ParsedLibrary, BookList, QString>;
    // Read as BookListFile reads it; a book list keeps the file's name.
    static FileContents readChosenFile(const QString &path);

    // Takes in a friend's library file and gives the notice; the user's own file is refused with the
    // alert's text in `error` and nothing is imported.
    static std::optional<QString> importLibraryFile(const LibraryShareService::ParsedLibrary &parsed,
                                                    ModelContext &context, Preferences &preferences, QString *error);
    // Takes in a book list under the trimmed name; absent (and nothing done) when the name is blank.
    static std::optional<QString> importBookList(const BookList &list, const QString &name, const QString &email,
                                                 ModelContext &context);
    static bool canImportBookList(const QString &name);
    static QString namingSheetText(const BookList &list);
    static QString importButtonTitle(const BookList &list);

    // Answering an invitation.
    static QString invitationFailureMessage();
    // Everyone not marked removed, in stored order, as the friends' library sync after an acceptance takes.
    static std::vector<Borrower *> peopleToSync(ModelContext &context);
};

} // namespace tomekeeper
