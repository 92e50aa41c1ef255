/*
 * Splits a row's width into equal card columns, each followed by its gap.
 */
#include "views/common/cardcolumns.h"

#include <algorithm>

namespace tomekeeper {

CardColumns CardColumns::fit(int width)
{
    // A width of 1000 gives 1000 / 344 = 2 columns, each min(520, 500 - 14) = 486 wide.
    const int count = std::max(1, width / (minimumWidth + spacing));
    return {count, std::min(maximumWidth, width / count - spacing)};
}

} // namespace tomekeeper
