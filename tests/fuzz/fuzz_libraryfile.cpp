// A library file: parsed, imported both as the user's own books and as a friend's library, then saved.

#include "fuzzsupport.h"
#include "models/textutils.h"
#include "services/imports/libraryimportservice.h"
#include "services/imports/libraryshareservice.h"
#include "store/modelcontainer.h"

#include <cstdlib>

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QString> text = TextUtils::decodeUtf8Strict(FuzzSupport::bytes(data, size));
    if (!text)
        return 0;
    const auto parsed = LibraryShareService::parse(*text);
    if (!parsed)
        return 0;
    std::vector<ParsedBookEntry> entries;
    for (const auto &book : parsed->books)
        entries.push_back({book.title, ParsedBookEntry::normalizedAuthor(book.author)});
    const auto library = FuzzSupport::emptyLibrary();
    ModelContext &context = library->mainContext();
    LibraryImportService::importIntoOwnLibrary(entries, context);
    LibraryImportService::importStructuredFriendLibrary(*parsed, context);
    if (!context.save())
        std::abort(); // whatever a file holds, the library it makes can be stored
    return 0;
}
