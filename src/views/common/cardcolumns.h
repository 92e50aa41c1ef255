#pragma once

namespace tomekeeper {

// The column layout of the grids of loan cards: as many columns of 330 to 520 as fit, 14 apart.
struct CardColumns {
    static constexpr int minimumWidth = 330;
    static constexpr int maximumWidth = 520;
    static constexpr int spacing = 14;

    int count = 1;
    int cardWidth = minimumWidth;

    // For a row this wide in which every card is followed by one gap; a lone column narrower than the
    // least width takes what there is.
    static CardColumns fit(int width);
};

} // namespace tomekeeper
