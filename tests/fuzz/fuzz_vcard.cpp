// vCard files as the address book holds them.

#include "fuzzsupport.h"
#include "platform/contacts/vcardreader.h"

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VCardReader::read(FuzzSupport::bytes(data, size));
    return 0;
}
