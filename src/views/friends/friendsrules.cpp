/*
 * Supplies the Friends screen with its fetch orders, lists, texts and work on records and files,
 * as static functions that keep no state of their own. For the list, people and libraries are
 * matched by ownership: visibleLibraries() runs first, and friendsWithoutLibraries() takes its
 * result to find who is still waiting. For an import, readChosenFile() sorts a file into one of
 * three outcomes, and importLibraryFile() or importBookList() then stores the content and returns
 * the notice to show. A refusal comes back as an absent value, so callers must test the result
 * before showing it.
 */
#include "views/friends/friendsrules.h"

#include "models/book.h"
#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "models/textutils.h"
#include "platform/desktop/preferences.h"
#include "services/imports/booklistfile.h"
#include "services/imports/documentimporterror.h"
#include "services/imports/libraryimportservice.h"
#include "store/modelcontext.h"
#include "views/common/datetext.h"
#include "views/friends/friendlibraryrules.h"
#include "views/people/borrowerlistrules.h"

#include <QFileInfo>
#include <QSaveFile>

namespace tomekeeper {

namespace {

// People and libraries share this comparator, so both lists follow one order. It answers true just
// when a sorts strictly before b; names that differ by case alone give false both ways, which is
// the strict ordering a sort needs.
template <class T> FetchDescriptor<T> byName()
{
    return {{},
            [](const T &a, const T &b) { return TextUtils::localizedCaseInsensitiveCompare(a.name(), b.name()) < 0; },
            {}};
}

} // namespace

FetchDescriptor<Borrower> FriendsRules::peopleByName()
{
    return byName<Borrower>();
}

FetchDescriptor<FriendLibrary> FriendsRules::librariesByName()
{
    return byName<FriendLibrary>();
}

// Keeps the order of the libraries passed in, so a list fetched by name stays sorted. With no
// visible people nothing can match and the result is empty, even when libraries are stored.
std::vector<FriendLibrary *> FriendsRules::visibleLibraries(const std::vector<FriendLibrary *> &libraries,
                                                            const std::vector<Borrower *> &visible)
{
    std::vector<FriendLibrary *> shown;
    for (FriendLibrary *library : libraries) {
        if (FriendLibraryRules::matchingPerson(*library, visible))
            shown.push_back(library);
    }
    return shown;
}

// Expects the result of visibleLibraries() for the same people. With Ann and Ben visible and one
// shown library that belongs to Ann, the result is Ben alone. The order of the people passed in is
// kept.
std::vector<Borrower *> FriendsRules::friendsWithoutLibraries(const std::vector<Borrower *> &visible,
                                                              const std::vector<FriendLibrary *> &shownLibraries)
{
    std::vector<Borrower *> waiting;
    for (Borrower *person : visible) {
        const bool hasLibrary =
            std::any_of(shownLibraries.cbegin(), shownLibraries.cend(), [person](const FriendLibrary *library) {
                // Ownership is decided from the name and the contact info together, and the
                // library itself makes the decision. One match is enough, so a person with two
                // libraries is handled like a person with one.
                return library->belongsTo(person->name(), person->contactInfo());
            });
        if (!hasLibrary)
            waiting.push_back(person);
    }
    return waiting;
}

// The view calls this on each showing it starts itself, so the same libraries come through here
// again and again.
void FriendsRules::addLibraryOwnersToPeople(const std::vector<FriendLibrary *> &libraries, ModelContext &context)
{
    for (const FriendLibrary *library : libraries)
        LibraryImportService::addFriendToPeople(library->name(), library->email(), context);
}

// The caller checks that the library has not already been removed; the confirmation stays open for
// a while, and the record may go in the meantime.
void FriendsRules::removeLibrary(FriendLibrary &library, ModelContext &context)
{
    context.remove(library);
}

QString FriendsRules::bookCountText(qsizetype count)
{
    return TextUtils::counted(count, QStringLiteral("book"));
}

QString FriendsRules::sharedText(const FriendLibrary &library)
{
    return QStringLiteral("Shared ") + DateText::abbreviated(library.exportDate());
}

QString FriendsRules::editTitle(const Borrower &person)
{
    return QStringLiteral("Edit ") + person.name();
}

QString FriendsRules::removeFriendMenuTitle(const Borrower &person)
{
    return QStringLiteral("Remove ") + person.name() + QStringLiteral(" from Friends");
}

QString FriendsRules::removeLibraryMenuTitle(const FriendLibrary &library)
{
    return QStringLiteral("Remove ") + library.name() + QStringLiteral("'s Library");
}

QString FriendsRules::removeLibraryQuestion(const FriendLibrary &library)
{
    return QStringLiteral("Remove ") + library.name() + QStringLiteral("'s library?");
}

QString FriendsRules::removeLibraryMessage()
{
    return QStringLiteral("This only removes your imported copy \u2014 nothing happens to their actual library. You "
                          "can import their file again anytime.");
}

QString FriendsRules::removeFriendQuestion(const Borrower &person)
{
    return QStringLiteral("Remove ") + person.name() + QStringLiteral(" from Friends?");
}

QString FriendsRules::removeFriendMessage()
{
    return QStringLiteral("Their existing loans and borrowing history will remain in Quillory.");
}

QString FriendsRules::emptyLibraryMessage()
{
    return QStringLiteral("Your library is empty \u2014 add some books first.");
}

// An owner named Ann gives "Quillory Library - Ann.txt"; the ending fits the plain text filter of
// the save panel.
QString FriendsRules::proposedFileName(const Preferences &preferences)
{
    return QStringLiteral("Quillory Library - ") + LibraryShareService::myOwnerName(preferences) +
           QStringLiteral(".txt");
}

// The predicate picks the books to keep, so it has to be true for the owned ones. An empty result
// is what makes the view refuse to share.
std::vector<Book *> FriendsRules::myBooks(ModelContext &context)
{
    FetchDescriptor<Book> owned;
    owned.predicate = [](const Book &book) { return !book.onWishlist(); };
    return context.fetch(owned);
}

std::optional<QString> FriendsRules::writeLibraryFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    // The order of the three tests matters: QSaveFile writes to a temporary file, and commit()
    // puts it in place of the target. A failed open or write stops before commit(), so an older
    // file at that path keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("Couldn't save the file: ") + file.errorString();
    return std::nullopt;
}

QString FriendsRules::savedText(const QString &path)
{
    return QStringLiteral("Saved! Send \u201c") + QFileInfo(path).fileName() +
           QStringLiteral("\u201d to your friends.");
}

// The view tests the outcomes in its own order, but each file yields exactly one of them. A
// returned QString means failure, not file content.
FriendsRules::FileContents FriendsRules::readChosenFile(const QString &path)
{
    // Not const, because the parsed library or the entries are moved out of it below instead of
    // being copied.
    BookListFile::Contents contents = BookListFile::read(path);
    if (auto *parsed = std::get_if<LibraryShareService::ParsedLibrary>(&contents))
        return std::move(*parsed);
    // A plain list has no owner, so the file name goes along with the entries; the naming sheet
    // and the notice both quote it. QFileInfo cuts "/home/ann/list.docx" down to "list.docx".
    if (auto *entries = std::get_if<std::vector<ParsedBookEntry>>(&contents))
        return BookList{QFileInfo(path).fileName(), std::move(*entries)};
    // By now the error is the one alternative left. A further alternative in
    // BookListFile::Contents would need its own branch above, or std::get would throw here.
    return documentImportErrorMessage(std::get<DocumentImportError>(contents));
}

std::optional<QString> FriendsRules::importLibraryFile(const LibraryShareService::ParsedLibrary &parsed,
                                                       ModelContext &context, Preferences &preferences, QString *error)
{
    // Compares library IDs and not owner names, so a friend who has the same name as the user can
    // still be imported. The test comes before anything is stored, which is why a refusal leaves
    // the records as they were.
    if (parsed.libraryID == LibraryShareService::myLibraryID(preferences)) {
        if (error)
            *error = QStringLiteral("That's your own library file \u2014 send it to a friend instead!");
        return std::nullopt;
    }
    const LibraryImportService::FriendLibraryImport imported =
        LibraryImportService::importStructuredFriendLibrary(parsed, context);
    QString notice = QStringLiteral("Imported ") + parsed.ownerName + QStringLiteral("'s library \u2014 ") +
                     QString::number(parsed.books.size()) + QStringLiteral(" books. Covers will fill in shortly.");
    if (imported.addedToPeople)
        notice += QStringLiteral(" Added ") + parsed.ownerName + QStringLiteral(" to People.");
    // Started once the library is stored, since it works on the books that the import created. The
    // notice is already built and does not depend on the covers.
    LibraryImportService::fetchFriendBookCovers(imported.books);
    return notice;
}

// Uses the same trimming as importBookList(), so a name accepted here is not turned down there.
// The two must change together.
bool FriendsRules::canImportBookList(const QString &name)
{
    return !TextUtils::trimmedWhitespaceAndNewlines(name).isEmpty();
}

std::optional<QString> FriendsRules::importBookList(const BookList &list, const QString &name, const QString &email,
                                                    ModelContext &context)
{
    // The trimmed name is used both for the record and for the notice: "  Ann " is stored and
    // reported as "Ann". The email is handed on as it was given.
    const QString trimmed = TextUtils::trimmedWhitespaceAndNewlines(name);
    if (trimmed.isEmpty())
        return std::nullopt;
    const LibraryImportService::FriendLibraryImport imported =
        LibraryImportService::createFriendLibrary(trimmed, email, list.entries, context);
    QString notice = QStringLiteral("Imported ") + trimmed + QStringLiteral("'s library \u2014 ") +
                     QString::number(list.entries.size()) + QStringLiteral(" books from \u201c") + list.fileName +
                     QStringLiteral("\u201d. Covers will fill in shortly.");
    if (imported.addedToPeople)
        notice += QStringLiteral(" Added ") + trimmed + QStringLiteral(" to People.");
    LibraryImportService::fetchFriendBookCovers(imported.books);
    return notice;
}

// Counts the entries read from the file, before anything is imported, so the user can judge
// whether the right file was chosen.
QString FriendsRules::namingSheetText(const BookList &list)
{
    const qsizetype count = qsizetype(list.entries.size());
    return QStringLiteral("Found ") + QString::number(count) + QStringLiteral(" book") +
           TextUtils::pluralSuffix(count) + QStringLiteral(" in \u201c") + list.fileName +
           QStringLiteral("\u201d. This file doesn't carry a name the way a Quillory export does, so tell us who it "
                          "belongs to.");
}

QString FriendsRules::importButtonTitle(const BookList &list)
{
    const qsizetype count = qsizetype(list.entries.size());
    return QStringLiteral("Import ") + QString::number(count) + QStringLiteral(" Book") +
           TextUtils::pluralSuffix(count);
}

QString FriendsRules::invitationFailureMessage()
{
    return QStringLiteral("The friend invitation could not be updated. Please try again.");
}

// Fetches without peopleByName(), since a sync has no need of the screen's sorting.
std::vector<Borrower *> FriendsRules::peopleToSync(ModelContext &context)
{
    return BorrowerListRules::activeBorrowers(context.fetch<Borrower>());
}

} // namespace tomekeeper
