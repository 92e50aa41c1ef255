#pragma once

#include "store/fetchdescriptor.h"
#include "store/livequery.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace tomekeeper {

class Book;
class DeletedBook;

// Recently Deleted: the snapshots of the last 30 days, newest first, as a live query the page's list model
// reads. Older snapshots stay stored and hidden until the trash is emptied. Nothing here saves.
class RecentlyDeletedRules : public LiveQueryBase {
    Q_OBJECT

public:
    static constexpr qint64 windowSeconds = 2'592'000;

    explicit RecentlyDeletedRules(ModelContext &context, QObject *parent = nullptr);

    // Every snapshot, the latest deletion first; deletions at the same moment keep their order.
    static FetchDescriptor<DeletedBook> deletedBooks();
    // Deleted strictly later than 30 days before now.
    static bool isShown(const DeletedBook &snapshot, const QDateTime &now);

    DeletedBook *at(qsizetype index) const;
    std::vector<DeletedBook *> active() const;
    bool canEmptyTrash() const { return size() > 0; }

    // Works the list out again with the clock as it is now (when the page is shown again); changes to the
    // snapshots do so by themselves.
    void reread() { refresh(); }

    // A new owned book with one copy, dated now; the snapshot goes. No duplicate check.
    Book *restore(DeletedBook &snapshot);
    // Removes every snapshot, the hidden ones too.
    void emptyTrash();

    static QString deletedLine(const DeletedBook &snapshot);

protected:
    std::vector<Record *> evaluate() const override;
};

} // namespace tomekeeper
