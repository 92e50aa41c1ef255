// An Excel workbook's XML: the input is read as a shared-strings table and then as a sheet that uses it.

#include "fuzzsupport.h"
#include "services/imports/documentimportservice.h"
#include "services/imports/sharedstringsparser.h"
#include "services/imports/worksheetparser.h"

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml = FuzzSupport::bytes(data, size);
    SharedStringsParser strings;
    bool refused = false;
    strings.parse(xml, &refused);
    WorksheetParser sheet(strings.strings());
    sheet.parse(xml);
    DocumentImportService::entriesFromRows(sheet.rows());
    return 0;
}
