/*
 * Checks the trash rules on an in-memory library whose clock is the member m_now, so ages can be
 * set to the second and time moves only when a test moves it. A test inserts snapshots dated back
 * from m_now, calls settle() to deliver the posted events the rules refresh on, and then compares
 * the rules' list with what the store holds. The list model reads from the rules and the rules
 * from the library's context, so they are released in the reverse of that order.
 */
#include "models/book.h"
#include "models/daycalendar.h"
#include "models/deletedbook.h"
#include "store/recordlistmodel.h"
#include "support/memorylibrary.h"
#include "views/profile/recentlydeletedrules.h"

#include <QAbstractItemModelTester>
#include <QtTest>

using namespace tomekeeper;

namespace {
using Text = std::optional<QString>;
const QDateTime start = QDateTime(QDate(2026, 12, 21), QTime(10, 30), Qt::UTC);
constexpr qint64 day = 86'400;
} // namespace

// Recently Deleted: the 30-day window, Restore and Empty Trash.
class TestRecentlyDeletedRules : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_now = start;
        // The clock reads m_now at each call rather than keeping a copy, so assigning m_now moves
        // the library's time too. It needs a value before the rules are built.
        m_library = std::make_unique<MemoryLibrary>([this] { return m_now; });
        m_rules = std::make_unique<RecentlyDeletedRules>(context());
    }
    void cleanup()
    {
        m_model.reset();
        m_rules.reset();
        m_library.reset();
    }

    // The limit is exclusive: 30 days are 2,592,000 seconds, so an age of 2,591,999 is listed and
    // 2,592,000 is not.
    void window_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("shown");
        QTest::newRow("29 days 23 hours") << 29 * day + 23 * 3600 << true;
        QTest::newRow("one second short of 30 days") << 30 * day - 1 << true;
        QTest::newRow("exactly 30 days") << 30 * day << false;
        QTest::newRow("30 days and a second") << 30 * day + 1 << false;
        // The cast matters: QTest checks each value's type against its column, and a plain int
        // does not fit a qint64 column.
        QTest::newRow("just now") << qint64(0) << true;
        // Gives a deletion time one minute after m_now, as when the clock has been set back; a
        // negative age counts as inside the window.
        QTest::newRow("ahead of the clock") << qint64(-60) << true;
    }
    void window()
    {
        QFETCH(qint64, age);
        QFETCH(bool, shown);
        DeletedBook *snapshot = deleted("Dune", age);
        settle();
        QCOMPARE(m_rules->size(), shown ? 1 : 0);
        QCOMPARE(m_rules->canEmptyTrash(), shown);
        QCOMPARE(RecentlyDeletedRules::isShown(*snapshot, m_now), shown);
        QVERIFY(snapshot->isLive()); // hidden, never removed for its age
    }

    void newestFirst()
    {
        // The insertion order differs from the expected one. The two entries of equal age keep the
        // order they were inserted in, and the 40-day one is left out.
        deleted("Middle", 2 * day);
        deleted("Old", 40 * day);
        deleted("Newest", 60);
        deleted("Middle too", 2 * day);
        settle();
        QCOMPARE(titles(), QStringList({"Newest", "Middle", "Middle too"}));
        QCOMPARE(RecentlyDeletedRules::deletedLine(*m_rules->at(0)), QStringLiteral("Deleted Dec 21, 2026"));
    }

    void passingTheLimitShowsOnTheNextReading()
    {
        // Ten seconds short of the limit; moving the clock by ten makes the age exactly 30 days,
        // which is already hidden.
        deleted("Dune", 30 * day - 10);
        settle();
        m_now = m_now.addSecs(10);
        QCOMPARE(m_rules->size(), 1); // nothing redraws for the clock alone
        m_rules->reread();
        QCOMPARE(m_rules->size(), 0);
    }

    void emptyTrashRemovesHiddenSnapshotsToo()
    {
        deleted("Old", 31 * day);
        deleted("Older", 400 * day);
        settle();
        QVERIFY(m_rules->active().empty());
        QVERIFY(!m_rules->canEmptyTrash());
        QCOMPARE(context().count<DeletedBook>(), 2);

        // One listed snapshot is enough to enable the action, which then removes all three, not
        // just the listed one.
        deleted("Recent", day);
        settle();
        QVERIFY(m_rules->canEmptyTrash());
        m_rules->emptyTrash();
        QCOMPARE(context().count<DeletedBook>(), 0);
        settle();
        QVERIFY(!m_rules->canEmptyTrash());
    }

    void restoreMakesANewOwnedBook_data()
    {
        QTest::addColumn<Text>("author");
        QTest::addColumn<std::optional<QByteArray>>("cover");
        QTest::newRow("no author, no cover") << Text() << std::optional<QByteArray>();
        QTest::newRow("author and cover") << Text("Frank Herbert") << std::optional<QByteArray>("cover");
    }
    void restoreMakesANewOwnedBook()
    {
        QFETCH(Text, author);
        QFETCH(std::optional<QByteArray>, cover);
        Book *owned = context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        owned->setQuantity(2);
        const QUuid oldID = QUuid::createUuid();
        DeletedBook *snapshot = context().insert(
            std::make_unique<DeletedBook>(oldID, m_now.addSecs(-day), QStringLiteral("Dune"), author, cover));
        QVERIFY(context().save()); // the cover is then read back from the store
        settle();
        QCOMPARE(m_rules->size(), 1);
        // Moves the clock on so that dateAdded matches only if it is read at the restore, not
        // taken from the snapshot or the start time.
        m_now = m_now.addSecs(5);

        Book *restored = m_rules->restore(*snapshot);
        QVERIFY(restored && restored != owned && restored->isLive());
        QVERIFY(restored->id() != oldID && !restored->id().isNull());
        QCOMPARE(restored->title(), QStringLiteral("Dune"));
        QCOMPARE(restored->author(), author);
        QCOMPARE(restored->coverImageData(), cover);
        QCOMPARE(restored->quantity(), 1);
        QVERIFY(!restored->onWishlist());
        QCOMPARE(restored->dateAdded(), m_now);
        QVERIFY(restored->loans().empty());
        for (const Text &field : {restored->notes(), restored->rawScanText(), restored->genre(), restored->location(),
                                  restored->storageLocation(), restored->tags(), restored->wishlistFolder()})
            QCOMPARE(field, Text());
        QCOMPARE(owned->quantity(), 2); // no merge into the owned copy
        QVERIFY(snapshot->isDeleted());

        settle();
        QCOMPARE(m_rules->size(), 0);
        QVERIFY(!m_rules->canEmptyTrash());
    }

    void sameTitlesRestoreOneByOne()
    {
        // Newest first puts the ages 1, 2 and 3 days in rows 0, 1 and 2. Restoring row 1 and then
        // row 0 leaves the 3-day snapshot, as the last check confirms.
        deleted("Dune", 3 * day);
        deleted("Dune", 2 * day);
        deleted("Dune", day);
        settle();
        // Attached before the first restore, because it follows the model's signals and fails the
        // test when a row removal is announced wrongly.
        QAbstractItemModelTester tester(&model());
        QCOMPARE(model().rowCount(), 3);
        DeletedBook *middle = m_rules->at(1);
        m_rules->restore(*middle);
        settle();
        QCOMPARE(model().rowCount(), 2);
        QVERIFY(model().rowOf(middle) < 0);
        QCOMPARE(context().count<Book>(), 1);
        m_rules->restore(*m_rules->at(0));
        settle();
        QCOMPARE(model().rowCount(), 1);
        QCOMPARE(context().count<Book>(), 2);
        QCOMPARE(m_rules->at(0)->deletedAt(), m_now.addSecs(-3 * day));
    }

private:
    ModelContext &context() { return m_library->context(); }
    static void settle() { QCoreApplication::sendPostedEvents(); }

    DeletedBook *deleted(const char *title, qint64 age)
    {
        return context().insert(
            std::make_unique<DeletedBook>(QUuid::createUuid(), m_now.addSecs(-age), QString::fromUtf8(title)));
    }

    QStringList titles() const
    {
        QStringList titles;
        for (const DeletedBook *snapshot : m_rules->active())
            titles << snapshot->title();
        return titles;
    }

    LiveQueryModel<DeletedBook> &model()
    {
        if (!m_model)
            m_model =
                std::make_unique<LiveQueryModel<DeletedBook>>(*m_rules, [](const DeletedBook &snapshot, int role) {
                    return role == Qt::DisplayRole ? QVariant(snapshot.title()) : QVariant();
                });
        return *m_model;
    }

    // Members are destroyed from the last to the first, which matches cleanup(): model, rules,
    // library, and the time that the library's clock reads last of all.
    QDateTime m_now;
    std::unique_ptr<MemoryLibrary> m_library;
    std::unique_ptr<RecentlyDeletedRules> m_rules;
    std::unique_ptr<LiveQueryModel<DeletedBook>> m_model;
};

QTEST_GUILESS_MAIN(TestRecentlyDeletedRules)
#include "tst_recentlydeletedrules.moc"
