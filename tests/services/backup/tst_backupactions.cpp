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
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        QDir(BackupService::backupsFolderPath()).removeRecursively();
        m_folder = std::make_unique<QTemporaryDir>();
        reopen();
        m_center = std::make_unique<InMemoryNotificationCenter>();
        m_reminders = std::make_unique<ReminderService>(*m_center, [] { return true; });
    }
    void cleanup()
    {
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
        file.write(R"({"books": []})");
        file.close();
        const BackupActions::Chosen chosen = BackupActions::readBackup(path);
        QVERIFY(!chosen.backup);
        QVERIFY(chosen.message->startsWith(QLatin1String("This backup could not be read: ")));
        QVERIFY(BackupActions::readBackup(m_folder->filePath(QStringLiteral("missing.json"))).message);
    }

    void restoreReplacesTheLibraryAfterARecoveryCopy()
    {
        const QDateTime due = QDateTime::currentDateTimeUtc().addDays(5);
        Book *old = context().insert(std::make_unique<Book>(QStringLiteral("Old Book")));
        Borrower *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        Loan *oldLoan = context().insert(std::make_unique<Loan>(old, ann, QDateTime::currentDateTimeUtc(), due));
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
        QCoreApplication::processEvents();
        QCOMPARE(m_center->pendingNotificationRequests().size(), 1);
        old->setNotes(QStringLiteral("edited, not yet saved"));
        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders),
                 QStringLiteral("Restored your library and saved covers."));
        QCoreApplication::processEvents();

        const QStringList copies = QDir(BackupService::backupsFolderPath()).entryList({"Before Restore *.json"});
        QCOMPARE(copies.size(), 1);
        QCOMPARE(titles(), QStringList{"Dune"});
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(1));
        QVERIFY(!context().hasChanges());
        QStringList pending;
        for (const NotificationRequest &request : m_center->pendingNotificationRequests())
            pending << request.identifier;
        QVERIFY(!pending.contains(oldLoanID));
        const std::vector<Loan *> restored = context().fetch<Loan>();
        QCOMPARE(restored.size(), size_t(1));
        QCOMPARE(pending, QStringList{uuidText(restored.front()->id())});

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

        context().setSaveFailureForTesting(QStringLiteral("disk full"));
        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders), QStringLiteral("disk full"));
        QCOMPARE(titles(), QStringList{"Kept"});
        context().setSaveFailureForTesting(std::nullopt);
        reopen();
        QCOMPARE(titles(), QStringList{"Kept"});
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(0));
    }

    void restoreOfAFileChangedSinceItWasChosenLeavesTheLibrary()
    {
        context().insert(std::make_unique<Book>(QStringLiteral("Kept")));
        QVERIFY(context().save());
        auto other = ModelContainer::openInMemory(LibrarySchema::schema());
        other->mainContext().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        other->mainContext().insert(std::make_unique<Book>(QStringLiteral("Emma")));
        const QString path = m_folder->filePath(QStringLiteral("other.json"));
        BackupActions::exportBackup(other->mainContext(), path);
        const std::optional<BackupActions::ChosenBackup> backup = BackupActions::readBackup(path).backup;
        QVERIFY(backup);
        QCOMPARE(backup->summary.books, qsizetype(2));

        // The file is read again when the restore runs; a late fault there undoes the whole restore.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        text.replace("\"Emma\"", "7");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        QCOMPARE(BackupActions::restore(*backup, context(), *m_reminders),
                 QStringLiteral("A value has the wrong type (at books[1].title)."));
        QCOMPARE(titles(), QStringList{"Kept"});
        QVERIFY(!context().hasChanges());
        reopen();
        QCOMPARE(titles(), QStringList{"Kept"});
        QCOMPARE(context().fetch<DeletedBook>().size(), size_t(0));

        QFile::remove(path);
        QVERIFY(BackupActions::restore(*backup, context(), *m_reminders)
                    .startsWith(QLatin1String("This backup could not be read: ")));
        QCOMPARE(titles(), QStringList{"Kept"});
    }

private:
    void reopen()
    {
        m_container.reset();
        StoreError error;
        m_container =
            ModelContainer::open(m_folder->filePath(QStringLiteral("Library.store")), LibrarySchema::schema(), &error);
        QVERIFY(m_container);
        context().setAutosaveDelay(0);
    }
    QStringList titles()
    {
        QStringList result;
        for (Book *book : context().fetch<Book>())
            result << book->title();
        return result;
    }
    ModelContext &context() { return m_container->mainContext(); }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<ModelContainer> m_container;
    std::unique_ptr<InMemoryNotificationCenter> m_center;
    std::unique_ptr<ReminderService> m_reminders;
};

QTEST_GUILESS_MAIN(TestBackupActions)
#include "tst_backupactions.moc"
