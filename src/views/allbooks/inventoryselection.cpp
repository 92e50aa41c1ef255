/*
 * Updates the set of checked ids for clicks, Shift ranges and select-all, taking the order of a
 * range from the list of shown ids passed in.
 */
#include "views/allbooks/inventoryselection.h"

#include <algorithm>

namespace tomekeeper {

void InventorySelection::toggle(const QUuid &id)
{
    // remove() reports whether the id was there, so a failed removal means it has to be added.
    if (!m_selected.remove(id))
        m_selected.insert(id);
}

void InventorySelection::tap(const QUuid &id, bool shift, const std::vector<QUuid> &shown)
{
    bool ranged = false;
    if (shift && m_anchor) {
        const auto anchor = std::find(shown.begin(), shown.end(), *m_anchor);
        const auto clicked = std::find(shown.begin(), shown.end(), id);
        if (anchor != shown.end() && clicked != shown.end()) {
            // Puts the ends in list order, so ranges work upwards too: anchor at row 4, click at
            // row 1 checks rows 1 to 4.
            const auto [low, high] = std::minmax(anchor, clicked);
            for (auto it = low; it <= high; ++it)
                m_selected.insert(*it);
            ranged = true;
        }
    }
    // Also reached with Shift held when the anchor is unset or hidden.
    if (!ranged)
        toggle(id);
    m_anchor = id;
}

void InventorySelection::selectAll(const std::vector<QUuid> &shown)
{
    m_selected = QSet<QUuid>(shown.begin(), shown.end());
}

} // namespace tomekeeper
