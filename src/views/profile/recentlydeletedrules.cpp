/*
 * Works out which deleted books still count as recent and turns a chosen one back into a book.
 * evaluate supplies the record list that at and active read back, while restore and emptyTrash
 * change the store and leave the list to follow.
 */
#include "views/profile/recentlydeletedrules.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "views/common/datetext.h"

namespace tomekeeper {

RecentlyDeletedRules::RecentlyDeletedRules(ModelContext &context, QObject *parent)
    : LiveQueryBase(context, DeletedBook::entityDescription(), parent)
{
    refresh();
}

FetchDescriptor<DeletedBook> RecentlyDeletedRules::deletedBooks()
{
    return {{}, [](const DeletedBook &a, const DeletedBook &b) { return a.deletedAt() > b.deletedAt(); }, {}};
}

bool RecentlyDeletedRules::isShown(const DeletedBook &snapshot, const QDateTime &now)
{
    // A snapshot exactly 2,592,000 seconds old is already out; one second younger is still in.
    return snapshot.deletedAt() > now.addSecs(-windowSeconds);
}

DeletedBook *RecentlyDeletedRules::at(qsizetype index) const
{
    // The downcast holds because evaluate yields DeletedBook records alone; index must be below
    // size().
    return static_cast<DeletedBook *>(records()[size_t(index)]);
}

std::vector<DeletedBook *> RecentlyDeletedRules::active() const
{
    std::vector<DeletedBook *> shown;
    shown.reserve(records().size());
    for (Record *record : records())
        shown.push_back(static_cast<DeletedBook *>(record));
    return shown;
}

std::vector<Record *> RecentlyDeletedRules::evaluate() const
{
    // The clock is read once, so that all snapshots are judged against the same moment.
    const QDateTime now = DayCalendar::current().now();
    FetchDescriptor<DeletedBook> descriptor = deletedBooks();
    descriptor.predicate = [now](const DeletedBook &snapshot) { return isShown(snapshot, now); };
    const std::vector<DeletedBook *> shown = context().fetch(descriptor);
    return std::vector<Record *>(shown.begin(), shown.end());
}

Book *RecentlyDeletedRules::restore(DeletedBook &snapshot)
{
    // A record of its own: the old identifier and loans stay gone.
    auto book = std::make_unique<Book>(snapshot.title());
    book->setAuthor(snapshot.author());
    book->setCoverImageData(snapshot.coverImageData());
    Book *restored = context().insert(std::move(book));
    // Comes last, since the snapshot's fields are read above and the reference must not be used
    // afterwards.
    context().remove(snapshot);
    return restored;
}

void RecentlyDeletedRules::emptyTrash()
{
    for (DeletedBook *snapshot : context().fetch(deletedBooks()))
        context().remove(*snapshot);
}

QString RecentlyDeletedRules::deletedLine(const DeletedBook &snapshot)
{
    return QStringLiteral("Deleted %1").arg(DateText::abbreviated(snapshot.deletedAt()));
}

} // namespace tomekeeper
