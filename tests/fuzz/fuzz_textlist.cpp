// A plain-text book list: strict UTF-8, one book per line, then the import into an empty library.

#include "fuzzsupport.h"
#include "models/textutils.h"
#include "services/imports/documentimportservice.h"
#include "services/imports/libraryimportservice.h"
#include "store/modelcontainer.h"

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
    const std::vector<ParsedBookEntry> entries = DocumentImportService::parseText(*text);
    const auto library = FuzzSupport::emptyLibrary();
    LibraryImportService::importIntoOwnLibrary(entries, library->mainContext());
    return 0;
}
