/*
 * Feeds a ContentView from both sides, with clicks and selections from the user and with signals,
 * notifications and prompts from the services behind it, then reads back the selection, section
 * screen, top bar and overlays. Window tests create the ViewFixture first, because the window
 * works on the fixture's environment and has to be destroyed before it. The launch record in
 * LaunchTask outlives a window, so it is reset before each test function. Tests that click sidebar
 * rows switch the walkthrough off before building the window, since it would open window-modal
 * once the launch finishes.
 */
#include "buildconfig.h"
#include "models/book.h"
#include "models/libraryschema.h"
#include "support/viewfixture.h"
#include "views/common/navigationstack.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/toolbarscrollstate.h"
#include "views/window/contentview.h"
#include "views/window/installingoverlay.h"
#include "views/window/launchtask.h"
#include "views/window/noticeboard.h"
#include "views/window/noticeoverlay.h"
#include "views/window/sidebarmodel.h"
#include "views/window/welcomeview.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

using namespace tomekeeper;

namespace {
// The caller owns the window and can destroy it early, as the tests that rebuild it or close its
// store do. Declare it after the fixture, so that it goes first at the end of a test.
std::unique_ptr<ContentView> makeWindow(ViewFixture &fixture)
{
    return std::make_unique<ContentView>(fixture.environment());
}

// Reads the model in row order, so rows scrolled out of sight count too.
QStringList sidebarTitles(const ContentView &window)
{
    QStringList titles;
    const auto *sidebar = window.findChild<QListView *>(QStringLiteral("sidebar"));
    for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        titles << sidebar->model()->index(row, 0).data().toString();
    return titles;
}

// Clicks the middle of the first row whose title matches exactly, which takes the same path as a
// user's click where setSelection() would bypass the sidebar. The window must be shown first, as
// the row's rectangle comes from the laid out list. A title that is not listed is recorded as a
// test failure.
void clickRow(ContentView &window, const QString &title)
{
    auto *sidebar = window.findChild<QListView *>(QStringLiteral("sidebar"));
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        if (index.data().toString() == title) {
            QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualRect(index).center());
            return;
        }
    }
    QFAIL("no such row");
}

// A small tmpfs that the test fills to the last byte; only root may mount one.
class SmallDisk {
public:
    // Without root or a valid temporary folder nothing is mounted and isMounted() stays false,
    // which the test uses to skip itself.
    SmallDisk()
    {
        if (geteuid() != 0 || !m_folder.isValid())
            return;
        // execute() blocks until mount ends. It returns a negative number when the program cannot
        // be started, so comparing with 0 covers that case as well as a refused mount.
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=1m"), QStringLiteral("tmpfs"), m_folder.path()}) == 0;
    }
    // The destructor's body runs before the members are destroyed, so the disk is detached before
    // QTemporaryDir removes the folder. The lazy option detaches it even if a file on it is still
    // open.
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder.path()});
    }
    bool isMounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    // Returns false only when the filler file cannot be opened; running out of room is the
    // expected end of the loop.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        // QFile buffers its writes, so write() alone could succeed on a full disk. Flushing each
        // block hands it to the file system, where the lack of space shows. One mebibyte holds at
        // most 256 of these 4096-byte blocks, so the loop is short.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    // Gives back all the space that fill() took and leaves the other files alone.
    void makeRoom() { QFile::remove(filePath(QStringLiteral("filler"))); }

private:
    QTemporaryDir m_folder;
    // Starts false, so an early return from the constructor also leaves nothing for the destructor
    // to unmount.
    bool m_mounted = false;
};

// Both kinds share the same texts and differ in their buttons. Each call makes a new id, so no two
// prompts are the same one.
UpdateChecker::Prompt prompt(UpdateChecker::Prompt::Kind kind)
{
    return UpdateChecker::Prompt{QUuid::createUuid(), kind, QStringLiteral("Quillory 2.0 Is Ready"),
                                 QStringLiteral("Restart to finish installing.")};
}
} // namespace

// The window: its sections, the launch, the notices, the update alert and overlay, found by object name.
class TestContentView : public QObject {
    Q_OBJECT

private slots:
    // The walkthrough opens once per process. Without this reset the first test to launch a window
    // would keep it closed in the later ones.
    void init() { LaunchTask::resetForTesting(); }

    // Seven sections; the cloud edition adds Lending Requests and shows its sync status in the footer.
    void opensOnAddBooksWithItsSections()
    {
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        // The window is never shown in this test, so these sizes come from its construction and
        // not from a window manager.
        QCOMPARE(window->size(), ContentView::defaultSize);
        QCOMPARE(window->centralWidget()->minimumSize(), ContentView::minimumContentSize);
        QCOMPARE(window->findChild<QWidget *>(QStringLiteral("sidebarColumn"))->minimumWidth(), 170);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quillory: Hollin Edition"));
        QStringList titles{"Add Books", "All Books", "Wishlist", "Lent Out", "Borrowed by Me", "Friends", "My Profile"};
        if constexpr (buildconfig::cloudEdition)
            titles.insert(3, QStringLiteral("Lending Requests"));
        // The cloud title goes in at index 3, after Add Books, All Books and Wishlist, which
        // places it just before Lent Out. The comparison covers order as well as content.
        QCOMPARE(sidebarTitles(*window), titles);
        QCOMPARE(window->selection(), SidebarItem::Scan);
        QCOMPARE(window->sectionScreen()->objectName(), QStringLiteral("scanShelfView"));
        QCOMPARE(window->topBar().title(), QStringLiteral("Add Books"));
        auto *sidebar = window->findChild<QListView *>(QStringLiteral("sidebar"));
        // The highlighted row is checked apart from selection(), because the sidebar keeps a
        // selection of its own that has to agree.
        QCOMPARE(sidebar->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("Add Books"));
        auto *footerLabel = window->findChild<QLabel *>(QStringLiteral("sidebarFooterLabel"));
        if constexpr (buildconfig::cloudEdition) {
            QVERIFY(!footerLabel);
        } else {
            QVERIFY(footerLabel);
            QCOMPARE(footerLabel->text(), QStringLiteral("Hollin Edition \u00B7 On this computer"));
        }
        QVERIFY(!window->findChild<QLabel *>(QStringLiteral("noSelection")));
    }

    void everySectionIsReachable_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("screen");
        QTest::newRow("All Books") << "All Books"
                                   << "inventoryView";
        QTest::newRow("Wishlist") << "Wishlist"
                                  << "wishlistView";
        QTest::newRow("Lent Out") << "Lent Out"
                                  << "checkedOutView";
        QTest::newRow("Borrowed by Me") << "Borrowed by Me"
                                        << "borrowedFromOthersView";
        // The cloud edition shows its own Friends and My Profile screens, and Lending Requests.
        const bool cloud = buildconfig::cloudEdition;
        // The title is the same in both editions but the screen's object name is not, so the
        // expected name is chosen here.
        QTest::newRow("Friends") << "Friends" << (cloud ? "friendsView" : "borrowersView");
        QTest::newRow("My Profile") << "My Profile" << (cloud ? "profileView" : "localProfileView");
        if (cloud)
            QTest::newRow("Lending Requests") << "Lending Requests"
                                              << "lendingRequestsView";
        QTest::newRow("Add Books") << "Add Books"
                                   << "scanShelfView";
    }
    void everySectionIsReachable()
    {
        QFETCH(QString, title);
        QFETCH(QString, screen);
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A new window already shows Add Books. Moving to another section first makes the click a
        // real change that has to bring the screen back.
        if (title == QLatin1String("Add Books"))
            window->setSelection(SidebarItem::Inventory);
        clickRow(*window, title);
        // A section's title is also its raw value, so the clicked text converts straight to the
        // expected selection.
        QCOMPARE(window->selection(), SidebarItemCases::fromRawValue(title));
        QCOMPARE(window->sectionScreen()->objectName(), screen);
        QVERIFY(window->topBar().title().startsWith(title)); // screens add their counts
        QVERIFY(window->sectionScreen()->isVisible());
    }

    // The signal carries the amount done and the total. Emitting it by hand stands for a save of
    // 40,000 without having to make one. The bar appears at the first report and hides when both
    // numbers are equal.
    void aLargeSaveShowsItsProgress()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        window->show();
        auto *bar = window->findChild<QProgressBar *>(QStringLiteral("saveProgress"));
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        emit fixture.context().saveProgress(0, 40'000);
        QVERIFY(bar->isVisible());
        emit fixture.context().saveProgress(10'000, 40'000);
        // Compares the share of the bar's range, not its raw value, so the bar may use any scale:
        // 10,000 on a range of 0 to 40,000 and 25 on a range of 0 to 100 both give 0.25.
        QCOMPARE(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.25);
        emit fixture.context().saveProgress(40'000, 40'000);
        QVERIFY(!bar->isVisible());
    }

    void noSelectionAsksForOne()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        // An empty selection is a valid state: the window shows a placeholder and the sidebar
        // highlights nothing.
        window->setSelection(std::nullopt);
        auto *label = window->findChild<QLabel *>(QStringLiteral("noSelection"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Select a section"));
        QVERIFY(window->findChild<QListView *>(QStringLiteral("sidebar"))->selectionModel()->selectedRows().isEmpty());
        window->setSelection(SidebarItem::Wishlist);
        // The placeholder is deleted with a deferred delete, which waits for the event loop.
        // Running those deletes now keeps findChild() from finding the outgoing label.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window->findChild<QLabel *>(QStringLiteral("noSelection")));
        // Lending Requests is listed only in the cloud edition; elsewhere it cannot be chosen.
        window->setSelection(SidebarItem::LendingRequests);
        // Asking for a section that is not listed is ignored, so the previous choice, Wishlist,
        // stays.
        QCOMPARE(window->selection(), buildconfig::cloudEdition ? SidebarItem::LendingRequests : SidebarItem::Wishlist);
    }

    void openProfileSelectsMyProfile()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        // Starts from another section, so that both the selection and the highlighted row have to
        // move.
        window->setSelection(SidebarItem::CheckedOut);
        window->openProfile();
        QCOMPARE(window->selection(), SidebarItem::Profile);
        auto *sidebar = window->findChild<QListView *>(QStringLiteral("sidebar"));
        QCOMPARE(sidebar->selectionModel()->selectedRows().first().data().toString(), QStringLiteral("My Profile"));
    }

    void switchingSectionResetsTheScrollState()
    {
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A scrolling screen pushed over the section reports to the window's state.
        auto *list = new QScrollArea;
        auto *page = new QWidget;
        // The page must be taller than the window, or the scroll bar would have no range and
        // setValue(200) would be clamped to 0.
        page->setMinimumHeight(3000);
        list->setWidget(page);
        list->setWindowTitle(QStringLiteral("Long list"));
        ScrollOffsetReporter::attach(list, window->scrollState());
        window->navigation().push(list);
        // The scroll range depends on layout, so the list has to be on screen before it is
        // scrolled.
        QTRY_VERIFY(list->isVisible());
        list->verticalScrollBar()->setValue(200);
        QVERIFY(window->scrollState().isOverContent());
        // The scroll state changes with the scroll bar, but the bar's dark look is polled for, as
        // it may follow later.
        QTRY_VERIFY(window->topBar().isDark());
        clickRow(*window, QStringLiteral("Friends"));
        // Picking a section must clear the state by the time the click returns. Otherwise the new
        // screen, which starts at its top, would sit under a bar still styled for scrolled
        // content.
        QVERIFY(!window->scrollState().isOverContent());
        QVERIFY(!window->topBar().isOverContent());
    }

    // The top bar takes its title from the pushed widget's window title and its buttons from the
    // widget's actions, so a screen needs no other link to the bar.
    void pushedScreensShowTheirTitleItemsAndABackButton()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        window->show();
        auto *details = new QWidget;
        details->setWindowTitle(QStringLiteral("Dune"));
        auto *done = new QAction(QStringLiteral("Done"), details);
        StainedGlassTopBar::setPlacement(done, StainedGlassTopBar::Placement::Leading);
        details->addAction(done);
        window->navigation().push(details);
        QCOMPARE(window->topBar().title(), QStringLiteral("Dune"));
        auto *back = window->topBar().findChild<QToolButton *>(QStringLiteral("backButton"));
        // Asks whether the button would show if the bar did, so the answer does not depend on the
        // window being on screen yet.
        QVERIFY(back->isVisibleTo(&window->topBar()));
        QCOMPARE(back->accessibleName(), QStringLiteral("Back"));
        QToolButton *item = nullptr;
        // Looks for the button by its action and not by its text, which proves that the bar wired
        // up this very action.
        for (auto *button : window->topBar().findChildren<QToolButton *>()) {
            if (button->defaultAction() == done)
                item = button;
        }
        QVERIFY(item);
        QCOMPARE(QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name), QStringLiteral("Done"));
        // Items follow the screen as it changes them.
        auto *share = new QAction(QStringLiteral("Share"), details);
        details->addAction(share);
        // Back, Done and Share make three. Hidden children are counted as well, so after going
        // back one button is left: the Back button itself, hidden. The counts are read without
        // running events, so a removed item's button must be gone from the bar at once.
        QCOMPARE(window->topBar().findChildren<QToolButton *>().size(), 3);
        details->removeAction(share);
        QCOMPARE(window->topBar().findChildren<QToolButton *>().size(), 2);
        back->click();
        QCOMPARE(window->navigation().depth(), 1);
        QCOMPARE(window->topBar().title(), QStringLiteral("Add Books"));
        QVERIFY(!back->isVisibleTo(&window->topBar()));
        QCOMPARE(window->topBar().findChildren<QToolButton *>().size(), 1);
    }

    void sidebarModelAndBadges()
    {
        SidebarModel model(false);
        // Stays attached while the counts below change and reports any breach of the item model
        // contract as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.rowOf(SidebarItem::LendingRequests), -1);
        // The index is kept across the count changes, so a badge update must change data in place
        // and not reset the model or move rows.
        const QModelIndex friends = model.index(model.rowOf(SidebarItem::Friends));
        // A count of zero gives no badge text at all, rather than "0".
        QVERIFY(!friends.data(SidebarModel::BadgeTextRole).isValid());
        model.setFriendInvitationCount(3);
        QCOMPARE(friends.data(SidebarModel::BadgeTextRole).toString(), QStringLiteral("3"));
        QCOMPARE(friends.data(SidebarModel::BadgeColorRole).value<QColor>(), Theme::emerald());
        // The count goes into the accessible description and the name stays the plain title, so a
        // screen reader can announce the two separately.
        QCOMPARE(friends.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Friends"));
        QCOMPARE(friends.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("3"));
        model.setFriendInvitationCount(0);
        QVERIFY(!friends.data(SidebarModel::BadgeTextRole).isValid());
        // Borrow requests count only on Lending Requests, which this edition does not list.
        model.setBorrowRequestCount(5);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(!model.index(row).data(SidebarModel::BadgeTextRole).isValid());
        SidebarModel cloud(true);
        QCOMPARE(cloud.rowCount(), 8);
        // The same setter has a visible effect once the row is listed, and its amber badge differs
        // from the emerald one for invitations.
        cloud.setBorrowRequestCount(2);
        const QModelIndex requests = cloud.index(cloud.rowOf(SidebarItem::LendingRequests));
        QCOMPARE(requests.data(SidebarModel::BadgeTextRole).toString(), QStringLiteral("2"));
        QCOMPARE(requests.data(SidebarModel::BadgeColorRole).value<QColor>(), Theme::amber());
        QCOMPARE(requests.data(SidebarModel::SymbolRole).toString(), QStringLiteral("tray.full"));
    }

    void sectionsCarryTheirSymbolsAndTints()
    {
        QCOMPARE(SidebarItemCases::icon(SidebarItem::CheckedOut), QStringLiteral("person.crop.circle.badge.clock"));
        QCOMPARE(SidebarItemCases::tint(SidebarItem::CheckedOut), Theme::ruby());
        QCOMPARE(SidebarItemCases::tint(SidebarItem::Wishlist), Theme::violet());
        QCOMPARE(SidebarItemCases::fromRawValue(QStringLiteral("Borrowed by Me")), SidebarItem::BorrowedByMe);
        // The lookup is case sensitive, and unknown text gives no section instead of a default
        // one.
        QCOMPARE(SidebarItemCases::fromRawValue(QStringLiteral("borrowed by me")), std::nullopt);
    }

    void walkthroughOpensOnceAfterTheRestore()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        // The spy is connected before show(), because showing the window starts the launch and
        // wait() needs an emission that it has not missed.
        QSignalSpy launched(window.get(), &ContentView::launchFinished);
        window->show();
        QVERIFY(launched.wait(5000));
        // The walkthrough may open a little after the signal, so it is polled for.
        QTRY_VERIFY(window->welcomeView() && window->welcomeView()->isVisible());
        QCOMPARE(window->welcomeView()->windowModality(), Qt::WindowModal);
        // Closes the dialog without changing the setting, so the second window can differ only
        // through the launch record.
        window->welcomeView()->reject();
        // The setting is still on, but a rebuilt window in the same process does not open it again.
        QVERIFY(fixture.preferences().showWelcomeOnLaunch());
        window.reset();
        auto rebuilt = makeWindow(fixture);
        QSignalSpy again(rebuilt.get(), &ContentView::launchFinished);
        rebuilt->show();
        QVERIFY(again.wait(5000));
        QVERIFY(!rebuilt->welcomeView());
    }

    void walkthroughStaysClosedWhenTurnedOff()
    {
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        QSignalSpy launched(window.get(), &ContentView::launchFinished);
        bool backedUp = false;
        // The hook has to be in place before show() starts the launch. Comparing addresses checks
        // that the backup receives the window's own context. Turning the walkthrough off must not
        // skip the rest of the launch.
        window->setDailyBackup([&](ModelContext &context) { backedUp = &context == &fixture.context(); });
        window->show();
        QVERIFY(launched.wait(5000));
        QVERIFY(backedUp);
        QVERIFY(!window->welcomeView());
    }

    void notificationsBecomeNotices()
    {
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *overlay = window->findChild<NoticeOverlay *>(QStringLiteral("noticeOverlay"));
        QVERIFY(overlay && !overlay->isVisible());
        // The payload's title ends up in the sentence, and the notice is up by the time the call
        // returns.
        fixture.cloudSession().postNotification(QString::fromLatin1(CloudSession::bookBorrowedNotification),
                                                {{QStringLiteral("bookTitle"), QStringLiteral("Kindred")}});
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->text(), QStringLiteral("A friend borrowed \u201CKindred\u201D \u2014 moved to Lent Out"));
        // This payload has no book title, so the sentence falls back to "a book". The new notice
        // replaces the text of the one still showing.
        fixture.cloudSession().postNotification(QString::fromLatin1(CloudSession::returnRequestedNotification),
                                                {{QStringLiteral("ownerName"), QStringLiteral("Ben")}});
        QCOMPARE(overlay->text(), QStringLiteral("Ben asked for \u201Ca book\u201D back"));
        QCOMPARE(overlay->accessibleName(), overlay->text());
        // Resting in the bottom-trailing corner.
        QTest::qWait(NoticeOverlay::animationMilliseconds + 100);
        const QRect host = window->centralWidget()->rect();
        QVERIFY(overlay->geometry().right() < host.right() && overlay->geometry().bottom() < host.bottom());
        // Beginning past the first third of the width shows that it sits towards the trailing side
        // and does not span the window. In a host 900 wide, its left edge must be beyond 300.
        QVERIFY(overlay->geometry().left() > host.width() / 3);
    }

    void failedAutomaticSaveShowsANoticeUntilASaveWorks_data()
    {
        // The first row makes the context refuse the save and runs anywhere; the second makes the
        // store hit a really full disk. The reason is the part of the notice that differs.
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("store refuses the save") << false << QStringLiteral("No space left.");
        QTest::newRow("disk is full") << true << QStringLiteral("database or disk is full.");
    }
    void failedAutomaticSaveShowsANoticeUntilASaveWorks()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        // Declaration order matters: locals are destroyed in reverse, so an early exit closes the
        // window, then the store, then unmounts the disk under it.
        std::optional<SmallDisk> disk;
        std::unique_ptr<ModelContainer> onDisk;
        ModelContext *context = &fixture.context();
        if (fullDisk) {
            disk.emplace();
            if (!disk->isMounted())
                QSKIP("a full disk needs a small tmpfs, which only root can mount");
            StoreError error;
            onDisk =
                ModelContainer::open(disk->filePath(QStringLiteral("Library.store")), LibrarySchema::schema(), &error);
            QVERIFY2(onDisk, qPrintable(error.description()));
            context = &onDisk->mainContext();
        }
        // A short delay brings both the failing automatic save and its retry well within the
        // timeouts below.
        context->setAutosaveDelay(100);
        const ViewEnvironment shared = fixture.environment();
        // The same services as the fixture's, with the context swapped, so the window listens to
        // the context whose saves will fail.
        auto window = std::make_unique<ContentView>(ViewEnvironment{
            *context, shared.preferences, shared.cloudSession, shared.sharedLoanStore, shared.updateChecker,
            shared.reminders, shared.lending, shared.scrollState, shared.covers, shared.textRecognizer});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *overlay = window->findChild<NoticeOverlay *>(QStringLiteral("noticeOverlay"));

        // An explicit save whose failure is ignored shows nothing.
        if (fullDisk)
            QVERIFY(disk->fill());
        else
            context->setSaveFailureForTesting(QStringLiteral("No space left."));
        Book *book = context->insert(std::make_unique<Book>(QStringLiteral("Dune")));
        // 256 KiB needs 64 more blocks of 4096 bytes, which a full disk cannot give, yet takes a
        // quarter of the 1 MiB disk once the filler is gone.
        book->setCoverImageData(QByteArray(256 * 1024, 'c'));
        // The caller learns of this failure from the result. The automatic save that follows has
        // no caller to tell, which is why it raises the notice.
        QVERIFY(!context->save());
        QVERIFY(!overlay->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 5000);
        QCOMPARE(overlay->text(), QStringLiteral("Your changes could not be saved: ") + reason +
                                      QStringLiteral(" They are kept, and saving is tried again."));
        QCOMPARE(overlay->accessibleName(), overlay->text());
        // A failed save must keep the changes pending, or the retry would have nothing to write.
        QVERIFY(context->hasChanges());

        // The retry finds room and the notice goes.
        if (fullDisk)
            disk->makeRoom();
        else
            context->setSaveFailureForTesting(std::nullopt);
        // Nobody calls save() here: the pending changes can clear only if the context tries again
        // by itself. The notice is polled for separately, since it may leave after the save is
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(!context->hasChanges(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), 2000);
        if (fullDisk) {
            // The window's screens hold records of the context.
            window.reset();
            // Closing the first container before opening the file again makes sure that the cover
            // read below comes from the disk and not from memory.
            onDisk.reset();
            StoreError error;
            auto reopened =
                ModelContainer::open(disk->filePath(QStringLiteral("Library.store")), LibrarySchema::schema(), &error);
            QVERIFY2(reopened, qPrintable(error.description()));
            QCOMPARE(reopened->mainContext().fetch<Book>().front()->coverImageData()->size(), 256 * 1024);
        }
    }

    void informationPromptOffersOnlyOk()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        window->show();
        // Setting the prompt opens the alert at once, and answering it clears the prompt in the
        // checker, so the two stay in step.
        fixture.updateChecker().setPrompt(prompt(UpdateChecker::Prompt::Kind::Information));
        auto *alert = window->findChild<QMessageBox *>(QStringLiteral("updateAlert"));
        QVERIFY(alert && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Quillory 2.0 Is Ready"));
        QCOMPARE(alert->informativeText(), QStringLiteral("Restart to finish installing."));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        alert->buttons().first()->click();
        QVERIFY(!fixture.updateChecker().prompt());
    }

    void updatePromptOffersUpdateAndLater_data()
    {
        QTest::addColumn<QString>("button");
        // Either answer has to clear the prompt; the rows differ in which button is pressed.
        QTest::newRow("later") << "Later";
        QTest::newRow("update") << "Update & Relaunch";
    }
    void updatePromptOffersUpdateAndLater()
    {
        QFETCH(QString, button);
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        window->show();
        fixture.updateChecker().setPrompt(prompt(UpdateChecker::Prompt::Kind::UpdateAvailable));
        auto *alert = window->findChild<QMessageBox *>(QStringLiteral("updateAlert"));
        QVERIFY(alert);
        QStringList texts;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *candidate : alert->buttons()) {
            texts << candidate->text();
            if (candidate->text() == button)
                chosen = candidate;
        }
        // QMessageBox orders its buttons by platform convention, so the texts are sorted before
        // they are compared.
        texts.sort();
        QCOMPARE(texts, (QStringList{"Later", "Update & Relaunch"}));
        // Return accepts the update and Escape puts it off, so dismissing the alert never starts
        // an install.
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Update & Relaunch"));
        QCOMPARE(alert->escapeButton()->text(), QStringLiteral("Later"));
        chosen->click();
        QVERIFY(!fixture.updateChecker().prompt());
    }

    void installingOverlayShowsOverEverySection()
    {
        ViewFixture fixture;
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        auto window = makeWindow(fixture);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *overlay = window->findChild<InstallingOverlay *>(QStringLiteral("installingOverlay"));
        QVERIFY(overlay && !overlay->isVisible());
        fixture.updateChecker().setInstallingForTesting(true);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->text(), QStringLiteral("Installing update\u2026"));
        QCOMPARE(overlay->geometry().center(), window->centralWidget()->rect().center());
        // A new section screen is created under the overlay and must not end up covering it.
        clickRow(*window, QStringLiteral("Lent Out"));
        QVERIFY(overlay->isVisible());
        // The rest of the window keeps working.
        clickRow(*window, QStringLiteral("Wishlist"));
        QCOMPARE(window->selection(), SidebarItem::Wishlist);
        fixture.updateChecker().setInstallingForTesting(false);
        QVERIFY(!overlay->isVisible());
    }

    void everyControlHasAnAccessibleName()
    {
        ViewFixture fixture;
        auto window = makeWindow(fixture);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Works on any root, so the window and the walkthrough share one rule. Hidden buttons are
        // skipped, item views are not. A button's name is read through its accessible interface,
        // where its text can serve as the name, while a view needs one set explicitly. The object
        // name in the message tells which control failed.
        const auto check = [](QWidget *root) {
            for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(root))
                    continue;
                QVERIFY2(!QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).isEmpty(),
                         qPrintable(button->objectName()));
            }
            for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>())
                QVERIFY2(!view->accessibleName().isEmpty(), qPrintable(view->objectName()));
        };
        check(window.get());
        // The walkthrough is left on in this test and opens only after the launch, so it is
        // awaited before its controls are checked.
        QTRY_VERIFY(window->welcomeView());
        check(window->welcomeView());
    }
};

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
