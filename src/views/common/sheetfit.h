#pragma once

class QWidget;

namespace tomekeeper {

// A sheet lies over its window: the window grows to hold a taller sheet as far as the screen allows, and a
// sheet that still does not fit gives up height (its content scrolls) down to its minimum.
class SheetFit {
public:
    SheetFit() = delete;

    // Call as the sheet comes on screen, with the height it would like.
    static void fitOwner(QWidget *sheet, int wantedHeight);
};

} // namespace tomekeeper
