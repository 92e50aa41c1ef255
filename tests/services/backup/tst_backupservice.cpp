/*
 * Tests the backup service from a library in memory to files on disk and back. Every test starts
 * with a fresh temporary data folder and a library whose clock stands still, so file names and
 * dates can be stated exactly. Many tests fill the library with the same known records, then take
 * a snapshot, restore one or write the day's file, and compare whole snapshots or the names in the
 * backups folder. Failures are tested as closely as successes: a restore that fails must leave the
 * library unchanged, and a daily job that loses its library must leave no file.
 */
#include "models/book.h"
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "models/loan.h"
#include "services/backup/backupservice.h"
#include "services/backup/dailybackupjob.h"
#include "support/memorylibrary.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {

// 20:00 UTC on 5 March is 6 March ten hours east, the day the daily file is named after.
const QDateTime now(QDate(2024, 3, 5), QTime(20, 0), QTimeZone::utc());
// Has no milliseconds, because a snapshot drops them and the dates compared after a round trip
// would then differ.
const QDateTime earlier(QDate(2023, 11, 2), QTime(8, 15, 30), QTimeZone::utc());
const QString todaysName = QStringLiteral("Quillory Backup 2024-03-06.json");

// Gives empty bytes when the file cannot be opened, which no snapshot equals, so a missing file
// fails the comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Comparing the count also catches a partial write. The default content is not a readable backup;
// it serves tests that look only at names.
bool writeFile(const QString &path, const QByteArray &bytes = "{}")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden and system entries are included so that leftover dot files and dangling links show up as
// well. Sorting makes the result independent of the order the file system gives.
QStringList folderEntries(const QString &path)
{
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestBackupService : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again for each row of a data table, so
    // rows do not see each other's files or records.
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        // On Linux the user's data folder is looked up through this variable. It has to be set
        // before the service is asked for its folder, which then falls inside the temporary one.
        qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
        m_library = std::make_unique<MemoryLibrary>(now, QTimeZone(10 * 3600));
    }

    void cleanup()
    {
        // The library goes first, so it does not outlive the folder its test worked in.
        m_library.reset();
        m_data.reset();
    }

    void folderAndNames()
    {
        QCOMPARE(BackupService::backupsFolderPath(), m_data->filePath(QStringLiteral("Quillory Hollin Backups")));
        QCOMPARE(BackupService::dailyBackupFileName(QDate(2024, 3, 6)), todaysName);
    }

    void snapshotTakesEveryRecord()
    {
        fillLibrary();
        Book *dune = context().fetch<Book>().front();
        // Adds two cases that the standard records lack: a loan with a cloud ID and, on the next
        // line, a loan without a borrower.
        dune->loans()[1]->setCloudLoanID(QUuid::createUuid());
        context().insert(std::make_unique<Loan>(dune, nullptr, earlier, std::nullopt));
        // Saved so that the last check of this test can tell whether taking the snapshot itself
        // changed anything.
        QVERIFY(context().save());
        BackupError error;
        const auto bytes = BackupService::snapshot(context(), &error);
        QVERIFY2(bytes, qPrintable(error.description()));
        const auto data = BackupData::fromJson(*bytes);
        QVERIFY(data);

        QCOMPARE(data->books.size(), size_t(2));
        const auto &backup = data->books[0];
        QCOMPARE(backup.title, QStringLiteral("Dune"));
        QCOMPARE(backup.quantity, 2);
        QCOMPARE(backup.coverImageData, std::optional<QByteArray>("cover"));
        QCOMPARE(backup.loans.size(), size_t(3));
        QCOMPARE(backup.loans[0].borrowerName, QStringLiteral("Ann"));
        // A date comes back equal because it is in UTC and has whole seconds.
        QCOMPARE(backup.loans[0].returnDate, std::optional<QDateTime>(earlier.addDays(7)));
        QVERIFY(backup.loans[1].cloudLoanID.has_value());
        // A loan without a borrower is written under this name, since the reader refuses a loan
        // that has none.
        QCOMPARE(backup.loans[2].borrowerName, QStringLiteral("Unknown"));
        QVERIFY(data->books[1].onWishlist);
        QCOMPARE(data->books[1].wishlistFolder, std::optional<QString>(QStringLiteral("Later")));
        // Removed people are written too; the mark is not.
        QCOMPARE(data->people.size(), size_t(2));
        QCOMPARE(data->people[1].name, QStringLiteral("Removed Rae"));
        QCOMPARE(data->borrowed.size(), size_t(1));
        QCOMPARE(data->borrowed[0].quantity, std::optional<qint64>(2));
        // Taking a snapshot only reads: it must not leave the library with unsaved changes.
        QVERIFY(!context().hasChanges());
    }

    void snapshotFailsWhenTheLibraryCannotBeRead()
    {
        fillLibrary();
        // Makes fetches from the library fail, so the service has to report the failure instead of
        // writing an empty backup.
        context().setFetchFailureForTesting(true);
        BackupError error;
        QVERIFY(!BackupService::snapshot(context(), &error));
        QCOMPARE(error.kind(), BackupError::Kind::LibraryUnreadable);
        QVERIFY(!BackupService::writeSnapshotFile(context(), m_data->filePath(QStringLiteral("x.json")), &error));
        // The failure must also leave no file behind, neither empty nor partial.
        QVERIFY(!QFileInfo::exists(m_data->filePath(QStringLiteral("x.json"))));
    }

    void restoreRoundTrips_data()
    {
        // Chooses between restoring a value already read in full and reading from a device during
        // the restore.
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("coversOnDisk"); // every unsaved cover waits in the spill file
        QTest::newRow("from a value") << false << false;
        QTest::newRow("from a device") << true << false;
        QTest::newRow("from a device, covers waiting on disk") << true << true;
    }

    void restoreRoundTrips()
    {
        QFETCH(bool, streamed);
        QFETCH(bool, coversOnDisk);
        fillLibrary();
        QVERIFY(context().save());
        // With no memory allowed for unsaved covers, even this small one goes to the spill file.
        // It must be set before the restore, which is what creates the unsaved covers.
        if (coversOnDisk)
            context().setUnsavedExternalBytesInMemoryForTesting(0);
        // The expected text for the snapshots further down: restoring it must give the same bytes
        // again.
        const QByteArray before = *BackupService::snapshot(context());
        const auto oldBooks = context().fetch<Book>();
        // Copied now, because the restore replaces the book it belongs to.
        const QUuid oldID = oldBooks.front()->id();

        QVERIFY(restore(before, streamed));
        Book &restored = *context().fetch<Book>().front();
        // Shows that the row really took the path it is meant to test. It is checked before the
        // save below, while the cover is still unsaved.
        QCOMPARE(Book::entityDescription().fields[Book::CoverImageData].externalBytes(restored).state(),
                 coversOnDisk ? ExternalBytes::State::Spilled : ExternalBytes::State::InMemory);
        QCOMPARE(*BackupService::snapshot(context()), before);
        // Every replaced book is in Recently Deleted; the new records are new, added today.
        const auto deleted = context().fetch<DeletedBook>();
        QCOMPARE(deleted.size(), size_t(3)); // the one deleted before, and both books
        // Entries come in the order they were added, so the earlier one is first and the old Dune
        // second.
        QCOMPARE(deleted[1]->bookID(), oldID);
        for (const Book *book : context().fetch<Book>()) {
            QVERIFY(book->id() != oldID);
            QCOMPARE(book->dateAdded(), now);
        }
        for (const Borrower *person : context().fetch<Borrower>()) {
            // The removed person comes back as an ordinary one, because the backup does not carry
            // the mark.
            QVERIFY(!person->isRemoved());
            QCOMPARE(person->dateAdded(), now);
        }
        for (const Loan *loan : context().fetch<Loan>())
            QVERIFY(!loan->cloudLoanID() && !loan->notes());
        // Friends' libraries are not part of a backup, so the restore leaves them alone.
        QCOMPARE(context().count<FriendLibrary>(), 1);
        QCOMPARE(context().count<FriendBook>(), 1);
        QVERIFY(context().save());
        // Repeated after the save, since saving gives the covers another place to be stored and
        // must not change what is read.
        QCOMPARE(*BackupService::snapshot(context()), before);
    }

    // Names match without regard to case. "ann" finds "ANN", the later of the two listed people;
    // "Stranger" finds nobody, so a person is made, and "STRANGER" then finds that same person.
    // The people who were in the library before are gone afterwards.
    void restoreMatchesPeopleByName()
    {
        fillLibrary();
        BackupData backup;
        backup.people = {{QStringLiteral("Ann"), QStringLiteral("first")},
                         {QStringLiteral("ANN"), QStringLiteral("second")},
                         {QStringLiteral("Unknown"), std::nullopt}};
        BackupData::BookBackup book;
        book.title = QStringLiteral("Emma");
        // Only this one of the two location fields is set; the restore must copy it to the other
        // as well.
        book.storageLocation = QStringLiteral("Attic");
        for (const char *name : {"ann", "Stranger", "STRANGER", "Unknown"}) {
            BackupData::LoanBackup loan;
            loan.borrowerName = QString::fromUtf8(name);
            loan.checkoutDate = earlier;
            // Set so that the check below means something: the restore drops cloud IDs, so the new
            // loan has none.
            loan.cloudLoanID = QUuid::createUuid();
            book.loans.push_back(loan);
        }
        backup.books = {book};
        BackupData::BorrowedBackup borrowed;
        borrowed.title = QStringLiteral("T");
        borrowed.ownerName = QStringLiteral("O");
        borrowed.dateBorrowed = earlier;
        backup.borrowed = {borrowed};

        QVERIFY(BackupService::restore(backup, context()));
        QStringList people;
        for (const Borrower *person : context().fetch<Borrower>())
            people.append(person->name() + u':' + person->contactInfo().value_or(QStringLiteral("-")));
        // Listed people come first in the backup's order, followed by those made for loans. A
        // person made for a loan keeps the first spelling and has no contact.
        QCOMPARE(people, QStringList({"Ann:first", "ANN:second", "Unknown:-", "Stranger:-"}));
        const auto loans = context().fetch<Book>().front()->loans();
        QCOMPARE(loans[0]->borrower()->name(), QStringLiteral("ANN")); // the later of the two wins
        // Compares pointers: both loans must share one person, not two with similar names.
        QCOMPARE(loans[1]->borrower(), loans[2]->borrower());
        QCOMPARE(loans[3]->borrower()->name(), QStringLiteral("Unknown"));
        QVERIFY(!loans[0]->cloudLoanID());
        const Book *emma = context().fetch<Book>().front();
        QCOMPARE(emma->location(), std::optional<QString>(QStringLiteral("Attic")));
        QCOMPARE(emma->storageLocation(), std::optional<QString>(QStringLiteral("Attic")));
        // The backup gave no quantity, so the restore fills in 1.
        QCOMPARE(context().fetch<BorrowedBook>().front()->quantity(), 1);
    }

    // Empty lists are a valid backup and mean that nothing was there, so the restore clears the
    // library instead of doing nothing.
    void restoringEmptyListsEmptiesTheLibrary()
    {
        fillLibrary();
        QVERIFY(BackupService::restore(BackupData(), context()));
        QCOMPARE(context().count<Book>(), 0);
        QCOMPARE(context().count<Loan>(), 0);
        QCOMPARE(context().count<Borrower>(), 0);
        QCOMPARE(context().count<BorrowedBook>(), 0);
        // The entry that was there before and one for each of the two replaced books.
        QCOMPARE(context().count<DeletedBook>(), 3);
        QCOMPARE(context().count<FriendLibrary>(), 1);
    }

    // A restore that fails anywhere leaves the library exactly as it was.
    void failedRestoreChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("failFetches");
        QTest::addColumn<BackupError::Kind>("kind");
        // Put before the broken part in the rows below, so that the failure comes after valid
        // records have been met.
        const QByteArray good = R"({"title": "New", "quantity": 1, "onWishlist": false, "loans": []})";
        QTest::newRow("library unreadable") << QByteArray(R"({"books": [], "people": [], "borrowed": []})") << true
                                            << BackupError::Kind::LibraryUnreadable;
        // The second book has a title but lacks its other required members.
        QTest::newRow("second book broken") << QByteArray(R"({"people": [{"name": "New Person"}], "books": [)" + good +
                                                          R"(, {"title": "x"}], "borrowed": []})")
                                            << false << BackupError::Kind::MissingValue;
        // The missing list can be noticed only when the document ends, after the book has been
        // read.
        QTest::newRow("list missing at the end")
            << QByteArray(R"({"books": [)" + good + R"(], "people": []})") << false << BackupError::Kind::MissingValue;
        // Ends in the middle of a title, like a file that was copied only in part.
        QTest::newRow("cut off") << QByteArray(R"({"books": [)" + good + ", {\"title\": \"Ne") << false
                                 << BackupError::Kind::NotJson;
    }

    void failedRestoreChangesNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, failFetches);
        QFETCH(BackupError::Kind, kind);
        fillLibrary();
        // Saved first, so that any unsaved change found after the failure must come from the
        // restore.
        QVERIFY(context().save());
        const QByteArray before = *BackupService::snapshot(context());
        // Switched on only after the snapshot above, which needs working fetches itself, and off
        // again before the second one.
        context().setFetchFailureForTesting(failFetches);
        QBuffer device(&json);
        QVERIFY(device.open(QIODevice::ReadOnly));
        BackupError error;
        QVERIFY(!BackupService::restore(device, context(), &error));
        QCOMPARE(error.kind(), kind);
        context().setFetchFailureForTesting(false);
        QVERIFY(!context().hasChanges());
        QCOMPARE(*BackupService::snapshot(context()), before);
        // Recently Deleted is not part of a snapshot, so it is counted separately. More than one
        // entry would mean that replaced books were left there.
        QCOMPARE(context().count<DeletedBook>(), 1);
    }

    void writesOneDailyBackupADay()
    {
        fillLibrary();
        BackupService::writeDailyBackupIfNeeded(context());
        const QString path = BackupService::backupsFolderPath() + u'/' + todaysName;
        QCOMPARE(readAll(path), *BackupService::snapshot(context()));
        // The day's file is the only entry, so no temporary file is left beside it.
        QCOMPARE(folderEntries(BackupService::backupsFolderPath()), QStringList{todaysName});

        // Later the same day the library has changed, but the day's file stays as it was.
        const QByteArray first = readAll(path);
        // This book would change the snapshot, so a file written a second time would differ from
        // the first.
        context().insert(std::make_unique<Book>(QStringLiteral("Added later")));
        BackupService::writeDailyBackupIfNeeded(context());
        QCOMPARE(readAll(path), first);
    }

    void dailyBackupNeedsARecord_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("written");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only a wishlist book") << "wish" << true;
        QTest::newRow("only a person") << "person" << true;
        QTest::newRow("only a borrowed book") << "borrowed" << true;
    }

    void dailyBackupNeedsARecord()
    {
        QFETCH(QString, content);
        QFETCH(bool, written);
        const QString folder = BackupService::backupsFolderPath();
        QVERIFY(QDir().mkpath(folder));
        // More than the 30 files that pruning keeps. When today's file is written there are 36,
        // and six of them go.
        for (int i = 0; i < 35; ++i)
            QVERIFY(writeFile(folder + QStringLiteral("/Before Restore %1.json").arg(i)));
        if (content == QLatin1String("wish"))
            context().insert(std::make_unique<Book>(QStringLiteral("Wished")))->setOnWishlist(true);
        else if (content == QLatin1String("person"))
            context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        else if (content == QLatin1String("borrowed"))
            context().insert(std::make_unique<BorrowedBook>(QStringLiteral("Lent to me")));
        BackupService::writeDailyBackupIfNeeded(context());
        QCOMPARE(QFileInfo::exists(folder + u'/' + todaysName), written);
        // An empty library gets no file, and the folder is not pruned.
        QCOMPARE(folderEntries(folder).size(), written ? 30 : 35);
    }

    // A folder or a link that leads nowhere can hold the name. Either one must stop the backup and
    // stay in place.
    void somethingWithTodaysNameStopsTheBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("dangling link") << "link";
    }

    void somethingWithTodaysNameStopsTheBackup()
    {
        QFETCH(QString, kind);
        fillLibrary();
        const QString path = BackupService::backupsFolderPath() + u'/' + todaysName;
        // For the folder case this makes a directory at the very path of today's file; for the
        // link case it makes only the folder around it.
        QVERIFY(QDir().mkpath(kind == QLatin1String("folder") ? path : BackupService::backupsFolderPath()));
        // The target does not exist, so a plain existence check, which follows links, would report
        // that the name is free.
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(m_data->filePath(QStringLiteral("nowhere")), path));
        BackupService::writeDailyBackupIfNeeded(context());
        QCOMPARE(folderEntries(BackupService::backupsFolderPath()), QStringList{todaysName});
        // A folder or a dangling link is not a regular file, so the first half holds. If the
        // backup had replaced either with a real file, both halves would be false.
        QVERIFY(!QFileInfo(path).isFile() || QFileInfo(path).isSymLink());
    }

    void pruningKeepsTheNewestDailyBackups_data()
    {
        QTest::addColumn<QStringList>("others");
        // Counts today's file too, so the older daily files that stay are one fewer.
        QTest::addColumn<int>("dailiesKept");
        // Recovery copies sort before every daily name and go first; other kinds of entries are never touched.
        QTest::newRow("recovery copies and other files") << QStringList{"Before Restore 1.json",
                                                                        "Before Restore 2.json",
                                                                        "notes.txt",
                                                                        "UPPER.JSON",
                                                                        "folder.json/",
                                                                        "link.json@",
                                                                        ".json"}
                                                         << 30;
        // A name that sorts after the daily names stays ahead of them.
        QTest::newRow("a name sorting last") << QStringList{"zebra.json"} << 29;
    }

    // A name ending in "/" becomes a folder and one ending in "@" a symbolic link; the mark itself
    // is not part of the name.
    void pruningKeepsTheNewestDailyBackups()
    {
        QFETCH(QStringList, others);
        QFETCH(int, dailiesKept);
        fillLibrary();
        const QString folder = BackupService::backupsFolderPath();
        QVERIFY(QDir().mkpath(folder));
        QStringList dailies;
        // Thirty daily files from 1 to 30 January, all older than today's.
        for (int day = 0; day < 30; ++day)
            dailies.append(BackupService::dailyBackupFileName(QDate(2024, 1, 1).addDays(day)));
        for (const QString &name : dailies)
            QVERIFY(writeFile(folder + u'/' + name));
        QStringList kept;
        for (const QString &other : others) {
            if (other.endsWith(u'/')) {
                QVERIFY(QDir().mkdir(folder + u'/' + other.chopped(1)));
                kept.append(other.chopped(1));
            } else if (other.endsWith(u'@')) {
                // The target lies outside the backups folder, so the test can tell a removed link
                // from a removed target.
                QVERIFY(writeFile(m_data->filePath(QStringLiteral("target.json"))));
                QVERIFY(QFile::link(m_data->filePath(QStringLiteral("target.json")), folder + u'/' + other.chopped(1)));
                kept.append(other.chopped(1));
            } else {
                QVERIFY(writeFile(folder + u'/' + other));
                // Recovery copies are the only extra files expected to go.
                if (!other.startsWith(QLatin1String("Before Restore")))
                    kept.append(other);
            }
        }
        BackupService::writeDailyBackupIfNeeded(context());
        // In the first row 30 daily files, today's and two recovery copies make 33, so both copies
        // and 1 January go: mid(1) leaves 29. In the second row zebra.json takes one of the 30
        // places, so two daily files go and mid(2) leaves 28.
        kept += dailies.mid(30 - (dailiesKept - 1));
        kept.append(todaysName);
        // Sorted the same way as folderEntries, since the lists are compared item by item.
        kept.sort();
        QCOMPARE(folderEntries(folder), kept);
        // Applies only to the row with a link: pruning must not reach through it and delete the
        // target.
        QVERIFY(QFileInfo::exists(m_data->filePath(QStringLiteral("target.json"))) || !others.contains("link.json@"));
    }

    // The job writes in slices between event-loop turns and comes to the same file.
    void writesInSlices()
    {
        fillLibrary();
        for (int i = 0; i < 20; ++i)
            context().insert(std::make_unique<Book>(QStringLiteral("Book %1").arg(i)));
        // Gives a job only when there is one to do; the end of this test shows that it gives none
        // once today's file exists.
        auto job = DailyBackupJob::prepare(context());
        QVERIFY(job);
        int slices = 1;
        // With no time allowed, a call still has to make some progress, or this loop would not
        // end. It returns true once the job is over.
        while (!job->writeFor(std::chrono::milliseconds(0)))
            ++slices;
        // There are 22 books, so one call must not run through many of them before it gives
        // control back.
        QVERIFY(slices > 20);
        // Being over is not the same as having written the file; a job that gave up is over as
        // well.
        QVERIFY(job->wasWritten());
        QCOMPARE(readAll(BackupService::backupsFolderPath() + u'/' + todaysName), *BackupService::snapshot(context()));
        QVERIFY(!DailyBackupJob::prepare(context())); // today's file is there now
    }

    void jobRunsOnTheEventLoop()
    {
        fillLibrary();
        DailyBackupJob *job = BackupService::startDailyBackupIfNeeded(context());
        QVERIFY(job);
        // Connected before the event loop runs again, so the signal cannot be missed.
        QSignalSpy finished(job, &DailyBackupJob::finished);
        // Becomes null when the job is destroyed, so it can be asked afterwards, when the plain
        // pointer must no longer be used.
        QPointer<DailyBackupJob> watched(job);
        QVERIFY(finished.wait());
        // The signal's argument says whether the file was written.
        QCOMPARE(finished.first().first().toBool(), true);
        // Keeps the event loop turning until the job is gone. Nobody here deletes it: a started
        // job does away with itself.
        QTRY_VERIFY(!watched);
        QVERIFY(QFileInfo::exists(BackupService::backupsFolderPath() + u'/' + todaysName));
        QVERIFY(!BackupService::startDailyBackupIfNeeded(context()));
    }

    void jobLeavesNothingWhenTheLibraryGoesAway()
    {
        fillLibrary();
        auto job = DailyBackupJob::prepare(context());
        // One slice leaves the job begun but not over, the state in which losing the library
        // matters.
        QVERIFY(!job->writeFor(std::chrono::milliseconds(0)));
        m_library->close();
        // True here means that the job has nothing more to do. The check after it shows that it
        // did not write the file.
        QVERIFY(job->writeFor(std::chrono::milliseconds(0)));
        QVERIFY(!job->wasWritten());
        // The job is destroyed before the folder is looked at, so whatever it still held has been
        // given up by then.
        job.reset();
        QVERIFY(folderEntries(BackupService::backupsFolderPath()).isEmpty());
    }

private:
    // Usable only between init and cleanup, while the library exists.
    ModelContext &context() { return m_library->context(); }

    // Takes the same bytes down either of the service's two paths, so that one test can compare
    // their results.
    bool restore(const QByteArray &json, bool streamed)
    {
        BackupError error;
        bool restored = false;
        if (streamed) {
            // A copy, because the buffer needs an array that is not const.
            QByteArray bytes = json;
            QBuffer device(&bytes);
            device.open(QIODevice::ReadOnly);
            restored = BackupService::restore(device, context(), &error);
        } else {
            // The result is used without a check, so the text passed in has to be a readable
            // backup.
            restored = BackupService::restore(*BackupData::fromJson(json), context(), &error);
        }
        // A failed QVERIFY shows only the expression, so the reason is printed here.
        if (!restored)
            qWarning() << error.description();
        return restored;
    }

    // Two books (one on the wishlist), two loans (one returned), two people
    // (one removed), a borrowed book, a friend's library and an earlier Recently Deleted entry.
    void fillLibrary()
    {
        // Nothing in this method is saved; tests that check for unsaved changes save afterwards.
        // The insert call takes the record over and returns a plain pointer, which stays usable
        // for linking other records to it.
        auto *ann =
            context().insert(std::make_unique<Borrower>(QStringLiteral("Ann"), QStringLiteral("ann@x.org"), earlier));
        context()
            .insert(std::make_unique<Borrower>(QStringLiteral("Removed Rae"), std::nullopt, earlier))
            ->setIsRemoved(true);

        auto dune = std::make_unique<Book>(QStringLiteral("Dune"));
        dune->setAuthor(QStringLiteral("Frank Herbert"));
        dune->setQuantity(2);
        dune->setCoverImageData(QByteArray("cover"));
        dune->setLocation(QStringLiteral("Shelf"));
        dune->setTags(QStringLiteral("sf"));
        Book *book = context().insert(std::move(dune));
        // Returned after 7 of its 14 days: lent on 2 November, back on the 9th, due on the 16th.
        context()
            .insert(std::make_unique<Loan>(book, ann, earlier, earlier.addDays(14)))
            ->setReturnDate(earlier.addDays(7));
        // The second loan is still open, with a reminder but no due date, so a snapshot holds both
        // kinds.
        context().insert(std::make_unique<Loan>(book, ann, earlier, std::nullopt))->setReminderDate(earlier.addDays(1));

        auto wished = std::make_unique<Book>(QStringLiteral("Emma"));
        wished->setOnWishlist(true);
        wished->setWishlistFolder(QStringLiteral("Later"));
        context().insert(std::move(wished));

        // The last argument is the quantity, 2 here, so that it differs from the 1 a restore fills
        // in.
        context().insert(std::make_unique<BorrowedBook>(QStringLiteral("Winter Garden"), QStringLiteral("Mara Lind"),
                                                        QStringLiteral("Bo"), earlier, std::nullopt,
                                                        QStringLiteral("notes"), QUuid::createUuid(), 2));
        auto *library = context().insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), QStringLiteral("Cy")));
        context().insert(std::make_unique<FriendBook>(QStringLiteral("Cy's book")))->setLibrary(library);
        // Already in Recently Deleted before a test begins, so the tests can see that a restore
        // adds to the list and does not clear it.
        context().insert(std::make_unique<DeletedBook>(QUuid::createUuid(), earlier, QStringLiteral("Gone")));
    }

    // Declared before the library, so the folder is also destroyed after it if cleanup did not
    // run.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<MemoryLibrary> m_library;
};

// As this class is defined in a source file too, moc's output is included below it.
QTEST_GUILESS_MAIN(TestBackupService)
#include "tst_backupservice.moc"
