// Photos in the PNG form the quick path reads itself (everything else goes to the image reader).

#include "fuzzsupport.h"
#include "platform/recognition/plainpngdecoder.h"

using namespace tomekeeper;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Small enough that a claimed size cannot make one input take long.
    constexpr qint64 allowedPixels = 4'000'000;
    if (const auto image = PlainPngDecoder::decode(data, qint64(size), allowedPixels)) {
        if (image->isNull() || qint64(image->width()) * image->height() > allowedPixels)
            __builtin_trap();
    }
    return 0;
}
