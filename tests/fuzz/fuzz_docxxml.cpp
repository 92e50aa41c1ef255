// A Word document's main part: paragraphs and runs, then the rules that make book entries of them.

#include "fuzzsupport.h"
#include "services/imports/documentimportservice.h"
#include "services/imports/docxparagraphparser.h"

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DocxParagraphParser parser;
    parser.parse(FuzzSupport::bytes(data, size));
    DocumentImportService::entriesFromParagraphs(parser.paragraphs());
    return 0;
}
