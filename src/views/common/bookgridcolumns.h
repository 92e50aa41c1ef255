#pragma once

#include <QtGlobal>

namespace tomekeeper {

// The column layout of every cover grid: as many columns of 120 to 150 as fit, 16 apart.
struct BookGridColumns {
    static constexpr int minimumWidth = 120;
    static constexpr int maximumWidth = 150;
    static constexpr int spacing = 16;

    struct Layout {
        int count = 1;
        qreal columnWidth = minimumWidth;
    };
    // For the given width, with `cardWidth` the widest thing a column holds: columns are never so narrow
    // that neighbouring cards touch.
    static Layout layout(qreal availableWidth, qreal cardWidth = 0);
};

} // namespace tomekeeper
