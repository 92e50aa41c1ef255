/*
 * Works out how many grid columns fit a width and how wide each one is.
 */
#include "views/common/bookgridcolumns.h"

#include <algorithm>
#include <cmath>

namespace tomekeeper {

namespace {
// The least room kept between two cards.
constexpr qreal minimumGap = 6;
} // namespace

BookGridColumns::Layout BookGridColumns::layout(qreal availableWidth, qreal cardWidth)
{
    const qreal width = std::max(availableWidth, 0.0);
    int count = std::max(1, int(std::floor((width + spacing) / (minimumWidth + spacing))));
    const auto columnWidth = [&](int columns) { return (width - spacing * (columns - 1)) / columns; };
    // For 800 px and 138 px cards, six columns of 120 fit, but 120 + 16 < 138 + 6, so five of
    // 147.2 remain.
    while (count > 1 && columnWidth(count) + spacing < cardWidth + minimumGap)
        --count;
    return Layout{count, std::clamp(columnWidth(count), qreal(minimumWidth), qreal(maximumWidth))};
}

} // namespace tomekeeper
