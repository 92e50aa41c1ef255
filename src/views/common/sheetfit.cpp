/*
 * Settles a sheet's height in two steps, first enlarging its window where that is allowed, then
 * cutting the sheet to what the window offers.
 */
#include "views/common/sheetfit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tomekeeper {

void SheetFit::fitOwner(QWidget *sheet, int wantedHeight)
{
    const int wanted = std::clamp(wantedHeight, sheet->minimumHeight(), sheet->maximumHeight());
    QWidget *owner = sheet->parentWidget() ? sheet->parentWidget()->window() : nullptr;
    if (owner && owner->height() < wanted && !owner->isMaximized() && !owner->isFullScreen()) {
        const QScreen *screen = owner->screen();
        // Room for the window's frame beside the screen's own bars.
        const int frame = owner->frameGeometry().height() - owner->height();
        const int room = screen ? screen->availableGeometry().height() - frame : wanted;
        // Wanted 800 in a window of 600 with room for 720 gives 720. The inner max keeps the upper
        // bound from falling below the lower one, which clamp requires.
        const int height = std::clamp(wanted, owner->height(), std::max(owner->height(), room));
        owner->resize(owner->width(), std::min(height, owner->maximumHeight()));
    }
    const int limit = owner ? owner->height() : wanted;
    sheet->resize(sheet->width(), std::max(sheet->minimumHeight(), std::min(wanted, limit)));
}

} // namespace tomekeeper
