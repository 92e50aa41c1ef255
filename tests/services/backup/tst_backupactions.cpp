/*
 * Drives the backup actions against a store on disk in a temporary folder, opened afresh for each
 * test. Backups to restore mostly come from separate in-memory libraries, written to that folder,
 * read back with readBackup() and handed to restore(). Results are judged by the message returned,
 * by what the context then holds, and by what is still there once the store is closed and opened
 * again. Reminders go to an in-memory notification center, so that the pending ones can be
 * compared with the loans.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/deletedbook.h"
#include "models/libraryschema.h"
#include "models/loan.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "services/backup/backupactions.h"
#include "services/backup/backupservice.h"
#include "services/lending/reminderservice.h"
#include "store/modelcontainer.h"
#include "store/uuidtext.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// Export, choosing a file and restoring, as the profile screen runs them.
class TestBackupActions : public QObject {
    Q_OBJECT

private slots:
    // Switches QStandardPaths to its test locations before the first init() deletes the backups
    // folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        // Recovery copies from an earlier test would spoil the count of exactly one made further
        // down.
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        // The folder must exist before reopen(), which builds the store's path from it.
        m_folder = std::make_unique<QTemporaryDir>();
        reopen();
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
    }
    void cleanup()
    {
        // The store closes while its folder still exists, and the reminder service goes before the
        // center it was given by reference.
        m_container.reset();
        m_reminders.reset();
        m_center.reset();
    }

    void exportAndReadBack()
    {
        const QString path = m_folder->filePath(QStringLiteral("empty.json"));
        QCOMPARE(BackupActions::exportBackup(context(), path), QStringLiteral("Backup saved, including covers."));
        const BackupActions::Chosen chosen = BackupActions::readBackup(path);
        QVERIFY(chosen.backup);
        QVERIFY(!chosen.message);
    }

    void unreadableFileGivesItsMessage()
    {
        const QString path = m_folder->filePath(QStringLiteral("bad.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This is well-formed JSON, so the refusal has to come from its content and not from a
        // syntax error.
        file.write(R"({"books": []})");
        file.close();
        const BackupActions::Chosen chosen = BackupActions::readBackup(path);
        QVERIFY(!chosen.backup);
        // Only the opening words are fixed here; the reason that follows them is free to change.
        QVERIFY(chosen.message->startsWith(QLatin1String("This backup could not be read: ")));
        QVERIFY(BackupActions::readBackup(m_folder->filePath(QStringLiteral("missing.json"))).message);
    }

    void restoreReplacesTheLibraryAfterARecoveryCopy()
    {
        const QDateTime due = QDateTime::currentDateTimeUtc().addDays(5);
        Book *old = context().insert(std::make_unique<Book>(QStringLiteral("Old Book")));
        Borrower *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        Loan *oldLoan = context().insert(std::make_unique<Loan>(old, ann, QDateTime::currentDateTimeUtc(), due));
        // Kept as text because the restore replaces the library: the loan itself is not touched
        // afterwards.
        const QString oldLoanID = uuidText(oldLoan->id());
        QVERIFY(context().save());

        // The backup: another library with one open loan.
        auto other = ModelContainer::openInMemory(LibrarySchema::schema());
        Book *dune = other->mainContext().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        Borrower *bob = other->mainContext().insert(std::make_unique<Borrower>(QStringLiteral("Bob")));
        other->mainContext().insert(std::make_unique<Loan>(dune, bob, QDateTime::currentDateTimeUtc(), due));
        const QString path = m_folder->filePath(QStringLiteral("other.json"));
        QCOMPARE(BackupActions::exportBackup(other->mainContext(), path),
                 QStringLiteral("Backup saved, including covers."));
        const std::optional<BackupActions::ChosenBackup> backup = BackupActions::readBackup(path).backup;
        QVERIFY(backup);

        m_reminders->scheduleReminder(oldLoan->id(), old->title(), ann->name(), oldLoan->checkoutDate(), due);
        // Lets queued events run, so that the reminder has reached the center before it is
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_center->pendingNotificationRequests().size(), 1);
        // Leaves the context with an unsaved change, so the restore has to cope with pending edits
        // and still end with none.
        old->setNotes(QStringLiteral("edited, not yet saved"));
        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders),
                 QStringLiteral("Restored your library and saved covers."));
        QCoreApplication::processEvents();

        const QStringList copies = QDir(BackupService::backupsFolderPath()).entryList({"Before Restore *.json"});
        QCOMPARE(copies.size(), 1);
        QCOMPARE(titles(), QStringList{"Dune"});
        // One book was replaced, so one deletion record is expected.
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(1));
        QVERIFY(!context().hasChanges());
        QStringList pending;
        for (const NotificationRequest &request : m_center->pendingNotificationRequests())
            pending << request.identifier;
        QVERIFY(!pending.contains(oldLoanID));
        const std::vector<Loan *> restored = context().fetch<Loan>();
        QCOMPARE(restored.size(), size_t(1));
        // Exactly one reminder may remain, under the restored loan's own id: the old one is
        // withdrawn and the new one scheduled.
        QCOMPARE(pending, QStringList{uuidText(restored.front()->id())});

        // Reads the titles from disk, which shows that the restore was saved and not just held in
        // memory.
        reopen();
        QCOMPARE(titles(), QStringList{"Dune"});
    }

    void failedRestoreLeavesTheLibraryAsItWas()
    {
        context().insert(std::make_unique<Book>(QStringLiteral("Kept")));
        QVERIFY(context().save());
        auto other = ModelContainer::openInMemory(LibrarySchema::schema());
        other->mainContext().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        const QString path = m_folder->filePath(QStringLiteral("other.json"));
        BackupActions::exportBackup(other->mainContext(), path);
        const std::optional<BackupActions::ChosenBackup> backup = BackupActions::readBackup(path).backup;

        // Makes the save inside restore() fail; its text comes back as the message.
        context().setSaveFailureForTesting(QStringLiteral("disk full"));
        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders), QStringLiteral("disk full"));
        // Checked before reopening, so it is the live context that must have gone back to its
        // former content.
        QCOMPARE(titles(), QStringList{"Kept"});
        context().setSaveFailureForTesting(std::nullopt);
        reopen();
        QCOMPARE(titles(), QStringList{"Kept"});
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(0));
    }

    // The file the confirmation counted is the one restored: one put in its place is never restored under
    // its counts, and one written to since is refused with the library untouched.
    void restoreReadsTheFileItCounted_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("outcome");
        const QString restored = QStringLiteral("Restored your library and saved covers.");
        const QString changed = QStringLiteral(
            "This backup could not be read: The backup file changed after it was chosen. Choose it again.");
        // Replacing or removing changes what the path leads to, not the file that was read, so the
        // chosen two books are still restored. The other rows alter that file's own bytes.
        QTest::newRow("replaced by another backup") << QStringLiteral("replace") << restored;
        QTest::newRow("removed") << QStringLiteral("remove") << restored;
        QTest::newRow("written over with another backup") << QStringLiteral("overwrite") << changed;
        QTest::newRow("written over with a fault") << QStringLiteral("fault") << changed;
        QTest::newRow("one more book appended in place") << QStringLiteral("append") << changed;
    }

    void restoreReadsTheFileItCounted()
    {
        QFETCH(QString, change);
        QFETCH(QString, outcome);
        context().insert(std::make_unique<Book>(QStringLiteral("Kept")));
        QVERIFY(context().save());
        const QString path = m_folder->filePath(QStringLiteral("chosen.json"));
        const QString other = m_folder->filePath(QStringLiteral("other.json"));
        // Two books against four, so that titles and counts tell which file was restored.
        writeBackup(path, {QStringLiteral("Dune"), QStringLiteral("Emma")});
        writeBackup(other,
                    {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")});
        const std::optional<BackupActions::ChosenBackup> backup = BackupActions::readBackup(path).backup;
        QVERIFY(backup);
        QCOMPARE(backup->summary.books, qsizetype(2));

        QFile file(path);
        if (change == QLatin1String("replace")) {
            // QFile::rename() does not overwrite, so the old file has to be removed first.
            QVERIFY(QFile::remove(path) && QFile::rename(other, path));
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("append")) {
            // The same bytes with a third book written in before the end of the list.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray text = file.readAll();
            file.close();
            // Closes Emma's object early and opens one for Hidden, which takes over Emma's closing
            // brace. This relies on the spacing of the exported text: with no match, nothing would
            // be replaced.
            text.replace(R"("title": "Emma")",
                         R"("title": "Emma"}, {"loans": [], "onWishlist": false, "quantity": 1, "title": "Hidden")");
            // ReadWrite does not truncate: the longer text is written over the same file from its
            // start, leaving no old bytes behind it.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(text), text.size());
            file.close();
        } else {
            QFile replacement(other);
            QVERIFY(replacement.open(QIODevice::ReadOnly));
            QByteArray text = replacement.readAll();
            // A number stands where a title was, yet the expected message is still that the file
            // changed, not that its content is faulty.
            if (change == QLatin1String("fault"))
                text.replace("\"Two\"", "7");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(text), text.size());
            file.close();
        }

        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders), outcome);
        const QStringList expected = outcome.startsWith(QLatin1String("Restored"))
                                         ? QStringList{QStringLiteral("Dune"), QStringLiteral("Emma")}
                                         : QStringList{QStringLiteral("Kept")};
        QCOMPARE(titles(), expected);
        // A refused restore deletes nothing; a successful one replaces Kept and leaves one record.
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(expected.contains(QStringLiteral("Kept")) ? 0 : 1));
        QVERIFY(!context().hasChanges());
        reopen();
        QCOMPARE(titles(), expected);
    }

private:
    void reopen()
    {
        // Closes the old store before the new one opens; assignment alone would open the second
        // while the first was still alive. Pointers and references from the old context end here.
        m_container.reset();
        StoreError error;
        m_container =
            ModelContainer::open(m_folder->filePath(QStringLiteral("Library.store")), LibrarySchema::schema(), &error);
        QVERIFY(m_container);
        context().setAutosaveDelay(0);
    }
    static void writeBackup(const QString &path, const QStringList &titles)
    {
        // Built in memory, so the library under test plays no part in the file.
        auto library = ModelContainer::openInMemory(LibrarySchema::schema());
        for (const QString &title : titles)
            library->mainContext().insert(std::make_unique<Book>(title));
        QCOMPARE(BackupActions::exportBackup(library->mainContext(), path), BackupActions::exportedMessage());
    }
    // Titles come in the order fetch() gives them, and the tests compare that order too.
    QStringList titles()
    {
        QStringList result;
        for (Book *book : context().fetch<Book>())
            result << book->title();
        return result;
    }
    ModelContext &context() { return m_container->mainContext(); }

    // Declared first and so destroyed last, after the container whose store lies in it.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
};

QTEST_GUILESS_MAIN(TestBackupActions)
#include "tst_backupactions.moc"
