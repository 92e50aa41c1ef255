#pragma once

#include <QSet>

namespace tomekeeper {

class Record;
struct EntityDescription;

// What changed in one turn of the event loop. A record whose dependents changed (a book whose loan was
// returned) is listed as updated too, so screens that show derived values redraw.
struct ChangeSet {
    QSet<Record *> inserted;
    QSet<Record *> updated;
    QSet<Record *> deleted;
    QSet<const EntityDescription *> entities;
    // Everything may have changed (rollback): treat every record as updated.
    bool reset = false;

    bool isEmpty() const { return !reset && entities.isEmpty(); }
    bool touches(const EntityDescription &entity) const { return reset || entities.contains(&entity); }
    bool affects(Record *record) const
    {
        return reset || inserted.contains(record) || updated.contains(record) || deleted.contains(record);
    }
};

} // namespace tomekeeper
