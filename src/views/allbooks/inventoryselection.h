#pragma once

#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

namespace tomekeeper {

// The checked books of All Books' select mode and the anchor of Shift-click ranges. The ids of the shown
// books come in each time, so hidden books keep their checks until Ctrl+A or Done.
class InventorySelection {
public:
    const QSet<QUuid> &selectedIDs() const { return m_selected; }
    const std::optional<QUuid> &anchor() const { return m_anchor; }
    bool contains(const QUuid &id) const { return m_selected.contains(id); }
    qsizetype count() const { return qsizetype(m_selected.size()); }

    void toggle(const QUuid &id);
    // A click: with Shift and an anchor both shown, checks the whole range and never unchecks; otherwise
    // toggles. The clicked book becomes the anchor either way.
    void tap(const QUuid &id, bool shift, const std::vector<QUuid> &shown);
    // Exactly the shown books become checked.
    void selectAll(const std::vector<QUuid> &shown);
    void clearSelection() { m_selected.clear(); }
    void clearAnchor() { m_anchor.reset(); }

private:
    QSet<QUuid> m_selected;
    std::optional<QUuid> m_anchor;
};

} // namespace tomekeeper
