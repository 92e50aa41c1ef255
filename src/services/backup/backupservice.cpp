#include "services/backup/backupservice.h"

#include "models/book.h"
#include "models/bookdeletionservice.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "platform/desktop/applicationbundle.h"
#include "services/backup/backupsnapshotwriter.h"
#include "services/backup/dailybackupjob.h"
#include "services/backup/jsonstreamreader.h"
#include "store/modelcontext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>

namespace tomekeeper {

namespace {

// Rebuilds a library from backup records after the old one has been removed. A loan finds its person by
// name, lower-cased, among the document's people (the later of two that differ only in case wins); a name
// no person carries gets a new person, shared by every later loan of that name. People are matched once
// the whole document is in, so the order of the lists in the file does not matter.
class LibraryRebuilder {
public:
    explicit LibraryRebuilder(ModelContext &context)
        : m_context(context)
        , m_now(DayCalendar::current().now())
    {
    }

    // Deletes every book through the deletion service, then every person and borrowed book.
    bool clear()
    {
        const auto books = m_context.tryFetch<Book>();
        if (!books)
            return false;
        for (Book *book : *books)
            BookDeletionService::deleteBook(*book, m_context);
        const auto people = m_context.tryFetch<Borrower>();
        if (!people)
            return false;
        for (Borrower *person : *people)
            m_context.remove(*person);
        const auto borrowed = m_context.tryFetch<BorrowedBook>();
        if (!borrowed)
            return false;
        for (BorrowedBook *book : *borrowed)
            m_context.remove(*book);
        return true;
    }

    void add(BackupData::PersonBackup &&record)
    {
        const QString key = record.name.toLower();
        m_people.insert(key, m_context.insert(
                                 std::make_unique<Borrower>(std::move(record.name), std::move(record.contact), m_now)));
    }

    void add(BackupData::BookBackup &&record)
    {
        auto made = std::make_unique<Book>(std::move(record.title));
        made->setAuthor(record.author);
        made->setNotes(record.notes);
        made->setCoverImageData(std::move(record.coverImageData));
        made->setOnWishlist(record.onWishlist);
        made->setWishlistFolder(record.wishlistFolder);
        made->setGenre(record.genre);
        made->setQuantity(record.quantity);
        made->setTags(record.tags);
        made->setRawLocation(record.location ? record.location : record.storageLocation);
        made->setStorageLocation(record.storageLocation ? record.storageLocation : record.location);
        made->setDateAdded(m_now);
        Book *book = m_context.insert(std::move(made));
        for (auto &entry : record.loans) {
            auto loan = std::make_unique<Loan>(book, nullptr, entry.checkoutDate, entry.dueDate);
            loan->setReturnDate(entry.returnDate);
            loan->setReminderDate(entry.reminderDate);
            m_pendingLoans.emplace_back(m_context.insert(std::move(loan)), std::move(entry.borrowerName));
        }
    }

    void add(BackupData::BorrowedBackup &&record)
    {
        m_context.insert(std::make_unique<BorrowedBook>(std::move(record.title), std::move(record.author),
                                                        std::move(record.ownerName), record.dateBorrowed,
                                                        record.dateReturned, std::move(record.notes), std::nullopt,
                                                        record.quantity.value_or(1), std::move(record.coverImageData)));
    }

    void finish()
    {
        for (auto &[loan, name] : m_pendingLoans) {
            const QString key = name.toLower();
            Borrower *&person = m_people[key];
            if (!person)
                person = m_context.insert(std::make_unique<Borrower>(name, std::nullopt, m_now));
            loan->setBorrower(person);
        }
        m_pendingLoans.clear();
    }

private:
    ModelContext &m_context;
    const QDateTime m_now;
    QHash<QString, Borrower *> m_people;
    std::vector<std::pair<Loan *, QString>> m_pendingLoans;
};

bool failRestore(ModelContext &context, BackupError *error, BackupError reason)
{
    context.rollback();
    if (error)
        *error = std::move(reason);
    return false;
}

// Names compared by their Unicode code points, as the daily names sort in calendar order.
bool codePointsGreater(const QString &a, const QString &b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end());
}

} // namespace

QString BackupService::backupsFolderPath()
{
    const QString base = ApplicationBundle::applicationSupportDirectory();
    return base.isEmpty() ? QString() : base + QStringLiteral("/Quillory Hollin Backups");
}

QString BackupService::dailyBackupFileName(const QDate &day)
{
    // Gregorian digits whatever the user's calendar, so that the names sort in the order of the days.
    return QStringLiteral("Quillory Backup ") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

bool BackupService::writeSnapshot(ModelContext &context, QIODevice &device, BackupError *error)
{
    BackupSnapshotWriter writer(context, device);
    if (!writer.start(error))
        return false;
    if (writer.writeAll())
        return true;
    if (error)
        *error = BackupError(BackupError::Kind::CannotWrite);
    return false;
}

std::optional<QByteArray> BackupService::snapshot(ModelContext &context, BackupError *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeSnapshot(context, buffer, error))
        return std::nullopt;
    return bytes;
}

bool BackupService::writeSnapshotFile(ModelContext &context, const QString &path, BackupError *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = BackupError(BackupError::Kind::CannotWrite);
        return false;
    }
    if (!writeSnapshot(context, file, error))
        return false;
    if (!file.commit()) {
        if (error)
            *error = BackupError(BackupError::Kind::CannotWrite);
        return false;
    }
    return true;
}

void BackupService::writeDailyBackupIfNeeded(ModelContext &context)
{
    if (auto job = DailyBackupJob::prepare(context)) {
        while (!job->writeFor(std::chrono::hours(1))) {
        }
    }
}

DailyBackupJob *BackupService::startDailyBackupIfNeeded(ModelContext &context, QObject *parent)
{
    auto job = DailyBackupJob::prepare(context);
    if (!job)
        return nullptr;
    job->setParent(parent);
    job->runInSlices();
    return job.release();
}

void BackupService::prune(int keeping)
{
    const QString folder = backupsFolderPath();
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QStringList names;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Only regular files: never a folder, and never a link or what it points to. A name that is only
        // ".json" has no extension.
        const QString name = entry.fileName();
        if (entry.isSymLink() || !entry.isFile() || !name.endsWith(QLatin1String(".json")) ||
            name == QLatin1String(".json"))
            continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end(), codePointsGreater);
    for (qsizetype i = std::max(keeping, 0); i < names.size(); ++i)
        QFile::remove(dir.filePath(names[i]));
}

bool BackupService::restore(const BackupData &backup, ModelContext &context, BackupError *error)
{
    LibraryRebuilder rebuilder(context);
    if (!rebuilder.clear())
        return failRestore(context, error, BackupError(BackupError::Kind::LibraryUnreadable));
    for (BackupData::PersonBackup person : backup.people)
        rebuilder.add(std::move(person));
    for (BackupData::BookBackup book : backup.books)
        rebuilder.add(std::move(book));
    for (BackupData::BorrowedBackup book : backup.borrowed)
        rebuilder.add(std::move(book));
    rebuilder.finish();
    return true;
}

bool BackupService::restore(QIODevice &device, ModelContext &context, BackupError *error)
{
    LibraryRebuilder rebuilder(context);
    if (!rebuilder.clear())
        return failRestore(context, error, BackupError(BackupError::Kind::LibraryUnreadable));
    JsonStreamReader reader(device);
    const BackupData::Visitor rebuild{
        [&rebuilder](BackupData::BookBackup &&book) { rebuilder.add(std::move(book)); },
        [&rebuilder](BackupData::PersonBackup &&person) { rebuilder.add(std::move(person)); },
        [&rebuilder](BackupData::BorrowedBackup &&book) { rebuilder.add(std::move(book)); },
    };
    BackupError readError;
    if (!BackupData::read(reader, rebuild, &readError))
        return failRestore(context, error, readError);
    rebuilder.finish();
    return true;
}

} // namespace tomekeeper
