/*
 * Opens the real sheet over a fixture library, acts on it by method call, mouse, key or
 * accessibility interface, and checks both the widgets and the stored records. Snapshots go in
 * before the view is built, and settle() then delivers the posted events through which the sheet
 * catches up with the store. Ages count back from the system clock, so the tests stay at least a
 * day away from the 30-day limit.
 */
#include "models/book.h"
#include "models/deletedbook.h"
#include "store/fetchdescriptor.h"
#include "support/viewfixture.h"
#include "views/common/subtlebutton.h"
#include "views/profile/recentlydeletedrules.h"
#include "views/profile/recentlydeletedview.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QListView>
#include <QtTest>

using namespace tomekeeper;

namespace {
constexpr qint64 day = 86'400;
}

// The Recently Deleted sheet: its rows, the row's Restore, Empty Trash and the empty state.
class TestRecentlyDeletedView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Comes before the fixture so that any standard path it asks for already points to Qt's
        // test folders.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup() { m_fixture.reset(); }

    void emptyWhenOnlyOldSnapshots()
    {
        deleted("Old", 31 * day);
        RecentlyDeletedView view(m_fixture->environment());
        settle();
        QCOMPARE(view.windowTitle(), QStringLiteral("Recently Deleted"));
        QVERIFY(view.showsEmptyState());
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("recentlyDeletedEmptyState")));
        QVERIFY(!view.emptyTrashButton()->isEnabled());
        // The snapshot is past the limit and so hidden, but it is still stored.
        QCOMPARE(snapshotCount(), 1);
    }

    void restoreCreatesABook()
    {
        // Same title as the snapshot: the restore must add a second book with one copy, not raise
        // this one to two.
        Book *owned = m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        deleted("Dune", 2 * day);
        RecentlyDeletedView view(m_fixture->environment());
        settle();
        auto *list = view.findChild<QListView *>(QStringLiteral("recentlyDeletedList"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        QVERIFY(view.emptyTrashButton()->isEnabled());

        view.restoreRow(0);
        settle();
        const auto books = m_fixture->context().fetch(FetchDescriptor<Book>{});
        QCOMPARE(books.size(), size_t(2));
        for (const Book *book : books) {
            QCOMPARE(book->title(), QStringLiteral("Dune"));
            QCOMPARE(book->quantity(), qint64(1));
            QVERIFY(!book->onWishlist());
        }
        QCOMPARE(owned->quantity(), qint64(1));
        QCOMPARE(snapshotCount(), 0);
        QVERIFY(view.showsEmptyState());
        QVERIFY(!view.emptyTrashButton()->isEnabled());
    }

    void clickOnRestore()
    {
        deleted("Emma", 60);
        RecentlyDeletedView view(m_fixture->environment());
        view.resize(520, 400);
        view.show();
        // The list needs a real layout before visualRect() gives a position that can be clicked.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("recentlyDeletedList"));
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // The capsule sits at the trailing end of the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 30, row.center().y()));
        settle();
        QCOMPARE(m_fixture->context().fetch(FetchDescriptor<Book>{}).size(), size_t(1));
        QCOMPARE(snapshotCount(), 0);
    }

    void emptyTrashRemovesHiddenSnapshotsToo()
    {
        // Only the first of these is listed; the button removes all three.
        deleted("Recent", day);
        deleted("Old", 40 * day);
        deleted("Older", 400 * day);
        RecentlyDeletedView view(m_fixture->environment());
        settle();
        QVERIFY(!view.showsEmptyState());
        view.emptyTrashButton()->click();
        settle();
        QCOMPARE(snapshotCount(), 0);
        QVERIFY(view.showsEmptyState());
        QVERIFY(!view.emptyTrashButton()->isEnabled());
    }

    // A screen reader hears what the row shows and can press its Restore.
    void screenReaderRestores()
    {
        DeletedBook *emma = deleted("Emma", 60);
        emma->setAuthor(QStringLiteral("Jane Austen"));
        RecentlyDeletedView view(m_fixture->environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.list());
        QCOMPARE(list->childCount(), 1);
        QAccessibleInterface *row = list->child(0);
        // Built with deletedLine() because the date in it depends on the day the test runs.
        QCOMPARE(row->text(QAccessible::Name),
                 QStringLiteral("Emma, Jane Austen, ") + RecentlyDeletedRules::deletedLine(*emma));
        QCOMPARE(row->childCount(), 1);
        QAccessibleInterface *restore = row->child(0);
        QCOMPARE(restore->text(QAccessible::Name), QStringLiteral("Restore"));
        // Presses through the accessibility action, with no pointer position involved, so it works
        // only if the row exposes Restore as a child of its own.
        restore->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
        QCOMPARE(m_fixture->context().fetch(FetchDescriptor<Book>{}).size(), size_t(1));
        QCOMPARE(snapshotCount(), 0);
    }

    // Return after picking a row closes the sheet; it never empties the trash.
    void returnKeepsTheTrash()
    {
        deleted("Emma", 60);
        deleted("Dune", 120);
        RecentlyDeletedView view(m_fixture->environment());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *list = view.findChild<QListView *>(QStringLiteral("recentlyDeletedList"));
        const QRect row = list->visualRect(list->model()->index(0, 0));
        // Lands near the row's left edge, away from Restore at the other end, so the click picks
        // the row without restoring it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(60, 8));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        settle();
        QCOMPARE(snapshotCount(), 2);
        // In a dialog, Return presses the default button, so Empty Trash must not be that button.
        QVERIFY(!view.emptyTrashButton()->isDefault());
        QVERIFY(!view.isVisible());
    }

private:
    static void settle() { QCoreApplication::sendPostedEvents(); }
    DeletedBook *deleted(const char *title, qint64 age)
    {
        return m_fixture->context().insert(std::make_unique<DeletedBook>(
            QUuid::createUuid(), QDateTime::currentDateTimeUtc().addSecs(-age), QString::fromUtf8(title)));
    }
    // Asks the store rather than the list, so snapshots past the limit count as well.
    int snapshotCount() const { return int(m_fixture->context().fetch(FetchDescriptor<DeletedBook>{}).size()); }

    // Each view is local to its test and is destroyed before cleanup() releases the library it
    // reads.
    std::unique_ptr<ViewFixture> m_fixture;
};

QTEST_MAIN(TestRecentlyDeletedView)
#include "tst_recentlydeletedview.moc"
