/*
 * Exercises a friend's library screen through real clicks and key presses and checks the result in
 * two places: what the widgets show and what the bed's store holds. A test fills a fresh bed with
 * a friend, books, loans or requests, builds the view on it and then acts on the list, the covers,
 * a menu, the book sheet or the alert. Checks made straight after an action rely on work done
 * within that call; the QTRY forms wait for changes that arrive through the event loop. The view
 * works on objects the bed owns, so it has to be destroyed first.
 */
#include "friendlibrarybed.h"
#include "models/book.h"
#include "models/borrower.h"
#include "platform/desktop/preferences.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridview.h"
#include "views/common/navigationstack.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/viewmodepicker.h"
#include "views/friends/friendbookactions.h"
#include "views/friends/friendbookrowdelegate.h"
#include "views/friends/friendbooksheet.h"
#include "views/friends/friendbooksmodel.h"
#include "views/friends/friendlibrarydetailview.h"
#include "views/people/borrowerdetailview.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QtTest>
#include <QVBoxLayout>

using namespace tomekeeper;

// The friend's library screen: what it shows, where clicks go, and its sheet and alert under the keys.
class TestFriendLibraryDetailView : public QObject {
    Q_OBJECT

private slots:
    // Test mode moves the standard paths to separate test folders, so a run leaves the user's own
    // settings and data alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { m_bed = std::make_unique<FriendLibraryBed>(); }
    // The view refers to the friend library and the environment that the bed provides, so it goes
    // before the bed does.
    void cleanup()
    {
        m_view.reset();
        m_bed.reset();
    }

    // No placeholder: the header stays and the list is simply empty.
    void anEmptyLibraryShowsItsHeaderAndZero()
    {
        // No address is given here, which is why the note about a missing email is expected below.
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        makeView(*library);
        QCOMPARE(m_view->windowTitle(), QStringLiteral("Bo's Library (0)"));
        QCOMPARE(m_view->currentPage(), m_view->listView());
        QCOMPARE(m_view->listView()->model()->rowCount(), 0);
        QVERIFY(m_view->header()->isVisible());
        QVERIFY(labelTexts().contains(FriendLibraryRules::noEmailNote()));
        // Both controls depend on a person matching this friend, and the store holds none.
        QVERIFY(!m_view->editFriendAction()->isVisible());
        QVERIFY(!m_view->historyButton()->isVisible());
        // A search without hits must not switch pages either: the empty list stays the current
        // page.
        m_view->setSearchText(QStringLiteral("zzz"));
        QCOMPARE(m_view->currentPage(), m_view->listView());
    }

    // Names and titles from another account are shown as they are, never as markup.
    void remoteTextIsPlain()
    {
        // Name, address and title each carry tags. A QLabel left on its automatic format would
        // take such text for markup and hide the tags.
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("<b>Bo</b>"), QStringLiteral("<i>bo@x.org</i>"));
        FriendBook *book = m_bed->friendBook(library, QStringLiteral("<u>Dune</u>"));
        makeView(*library);
        QCOMPARE(m_view->windowTitle(), QStringLiteral("<b>Bo</b>'s Library (1)"));
        QVERIFY(labelTexts().contains(QStringLiteral("<i>bo@x.org</i>")));
        // This strict check covers the labels present before the sheet opens; the sheet's own
        // labels get the looser check further down, as its pictures need no text format.
        for (QLabel *label : m_view->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(m_view->listView()->model()->index(0, 0).data().toString(), QStringLiteral("<u>Dune</u>"));
        FriendBookSheet *sheet = m_view->openBookSheet(*book);
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("<u>Dune</u>"));
        // Symbols are pictures without text; every text is plain.
        for (QLabel *label : sheet->findChildren<QLabel *>())
            QVERIFY(label->text().isEmpty() || label->textFormat() == Qt::PlainText);
        QVERIFY(labelTexts(sheet).contains(QStringLiteral("From <b>Bo</b>'s library")));
    }

    // The rows offer what the marks allow; a click on a row opens nothing, on its button borrows.
    void rowsOfferTheirButtons()
    {
        // The address is what makes Ask to Borrow possible; the tests with a friend without one
        // find that button hidden.
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        m_bed->friendBook(library, QStringLiteral("Dune"));
        // The false marks Emma as lent out. Its row still offers I Borrowed It, as the click
        // further down shows.
        m_bed->friendBook(library, QStringLiteral("Emma"), QStringLiteral("Austen"), false);
        // The loan is recorded as "dune" and the friend's book is "Dune": they count as the same
        // title, so matching ignores case.
        m_bed->borrowed(QStringLiteral("dune"), QStringLiteral("Bo"));
        // The local environment has no backend client, so a borrow is written to the store within
        // the click and can be counted right after it.
        makeView(*library, m_bed->localEnvironment());
        QAbstractItemModel *model = m_view->listView()->model();
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex dune = model->index(0, 0);
        const QModelIndex emma = model->index(1, 0);
        const QRect duneRow = m_view->listView()->visualRect(dune);
        // buttonRect gives an empty result when the row does not offer that button, so the same
        // call answers both whether it is there and where it is.
        QVERIFY(!FriendBookRowDelegate::buttonRect(duneRow, dune, FriendBookRowDelegate::Button::IBorrowedIt));
        QVERIFY(FriendBookRowDelegate::buttonRect(duneRow, dune, FriendBookRowDelegate::Button::AskToBorrow));

        const QRect emmaRow = m_view->listView()->visualRect(emma);
        // The point 30 to the right and 20 down from the row's corner lies on the row but on none
        // of its buttons. No sheet opens, and the count stays at the one loan set up above.
        QTest::mouseClick(m_view->listView()->viewport(), Qt::LeftButton, {}, emmaRow.topLeft() + QPoint(30, 20));
        QVERIFY(!m_view->bookSheet());
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 1);
        const auto borrow =
            FriendBookRowDelegate::buttonRect(emmaRow, emma, FriendBookRowDelegate::Button::IBorrowedIt);
        QVERIFY(borrow);
        // The row's buttons are painted by the delegate and are no widgets, so the click goes to
        // the list's viewport at the centre of the computed rectangle.
        QTest::mouseClick(m_view->listView()->viewport(), Qt::LeftButton, {}, borrow->center());
        // One loan from the setup plus the one just made by the click.
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 2);
        // Emma is borrowed now: its row drops the button.
        QTRY_VERIFY(!FriendBookRowDelegate::buttonRect(
            m_view->listView()->visualRect(m_view->listView()->model()->index(1, 0)),
            m_view->listView()->model()->index(1, 0), FriendBookRowDelegate::Button::IBorrowedIt));
        saveScreenshot(QStringLiteral("friendlibrary-list.png"));
    }

    // A borrowed title shows only as borrowed and still offers Ask to Borrow; a requested one offers no Ask.
    void requestedAndBorrowedMarks()
    {
        // Three requests for three outcomes: Dune is also borrowed below, " emma" must match
        // "Emma" despite its leading space and small letter, and the declined one for Ivanhoe must
        // not count as requested.
        QVERIFY(m_bed->loadSentRequests({FriendLibraryBed::sentRequest(QStringLiteral("Dune")),
                                         FriendLibraryBed::sentRequest(QStringLiteral(" emma")),
                                         FriendLibraryBed::sentRequest(QStringLiteral("Ivanhoe"), "declined")}));
        FriendLibrary *library =
            m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"), FriendLibraryBed::bo);
        FriendBook *dune = m_bed->friendBook(library, QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        m_bed->friendBook(library, QStringLiteral("Emma"), QStringLiteral("Jane Austen"));
        m_bed->friendBook(library, QStringLiteral("Ivanhoe"), QStringLiteral("Walter Scott"));
        // Lent out, neither borrowed nor requested, so its status text comes from that mark alone.
        m_bed->friendBook(library, QStringLiteral("Ulysses"), QStringLiteral("James Joyce"), false);
        m_bed->borrowed(QStringLiteral("Dune"), QStringLiteral("Bo"));
        m_bed->library.borrower(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        makeView(*library);
        QAbstractItemModel *model = m_view->listView()->model();
        // Reads a yes-or-no role of row i. The rows are Dune 0, Emma 1, Ivanhoe 2 and Ulysses 3.
        const auto row = [model](int i, int role) { return model->index(i, 0).data(role).toBool(); };
        // Dune has both marks in the store, and borrowed wins: the row reports no request, keeps
        // Ask to Borrow and drops the borrow button.
        QVERIFY(row(0, FriendBooksModel::BorrowedRole) && !row(0, FriendBooksModel::RequestedRole));
        QVERIFY(row(0, FriendBooksModel::OffersAskRole) && !row(0, FriendBooksModel::OffersBorrowRole));
        // Emma is requested but not borrowed, so asking again is off while recording the loan
        // stays possible.
        QVERIFY(row(1, FriendBooksModel::RequestedRole) && !row(1, FriendBooksModel::OffersAskRole));
        QVERIFY(row(1, FriendBooksModel::OffersBorrowRole));
        // A declined request leaves the title as if it had not been asked for.
        QVERIFY(!row(2, FriendBooksModel::RequestedRole) && row(2, FriendBooksModel::OffersAskRole));
        QCOMPARE(model->index(3, 0).data(BookGridCell::StatusTextRole).toString(), QStringLiteral("Was lent out"));
        QCOMPARE(model->index(1, 0).data(BookGridCell::StatusTextRole).toString(), QStringLiteral("Requested"));

        // In the sheet a borrowed title that was asked for reads "Requested" and cannot be asked again.
        FriendBookSheet *sheet = m_view->openBookSheet(*dune);
        QCOMPARE(sheet->askButton()->text(), QStringLiteral("Requested"));
        QVERIFY(!sheet->askButton()->isEnabled());
        QCOMPARE(sheet->borrowButton()->text(), QStringLiteral("Borrow Another Copy"));
        // The separate requested mark stays hidden in this state; the disabled button already says
        // it.
        QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("friendBookRequested"))->isVisible());
        // The sheet is closed before the view may move into another window below.
        sheet->close();

        // Runs only when the variable names a folder, so an ordinary run skips the picture.
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty()) {
            // As the window shows it: under the top bar with the screen's title and items.
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto *bar = new StainedGlassTopBar(m_bed->fixture.preferences(), &window);
            layout->addWidget(bar);
            // Adding the view to the layout makes it a child of the window, which deletes it at
            // the end of this block. Releasing it first keeps m_view from deleting it a second
            // time; cleanup then finds m_view empty.
            FriendLibraryDetailView *view = m_view.release();
            layout->addWidget(view, 1);
            bar->setScreen(view, true);
            window.resize(760, 560);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.grab().save(folder + QStringLiteral("/friendlibrary-marks.png"));
        }
    }

    // A row's menu holds the row's painted buttons and the wishlist; a cell's menu every action, borrowing even
    // for a borrowed book.
    void menus()
    {
        // Dune is borrowed, which separates the two menus: the row's leaves out I Borrowed It, the
        // cell's keeps it.
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        FriendBook *dune = m_bed->friendBook(library, QStringLiteral("Dune"));
        m_bed->borrowed(QStringLiteral("Dune"), QStringLiteral("Bo"));
        makeView(*library);
        // The flag chooses the kind of menu: false for a list row, true for a cover cell. The test
        // owns each menu through its unique_ptr.
        std::unique_ptr<QMenu> row(m_view->bookMenu(*dune, false, nullptr));
        QCOMPARE(actionTexts(*row), (QStringList{QStringLiteral("Ask to Borrow"), QStringLiteral("Add to Wishlist")}));
        std::unique_ptr<QMenu> cell(m_view->bookMenu(*dune, true, nullptr));
        QCOMPARE(actionTexts(*cell), (QStringList{QStringLiteral("Ask to Borrow"), QStringLiteral("I Borrowed It"),
                                                  QStringLiteral("Add to Wishlist")}));
        // The wishlist action comes last in the list compared above, so back() picks it.
        cell->actions().back()->trigger();
        QTRY_VERIFY(m_view->actions().isOnWishlist(*dune));
        // A menu shows the state at the time it is built, so a new one is needed to see that the
        // wishlist action is gone.
        std::unique_ptr<QMenu> after(m_view->bookMenu(*dune, false, nullptr));
        QCOMPARE(actionTexts(*after), QStringList{QStringLiteral("Ask to Borrow")});
    }

    // Search narrows the shown books but not the number in the title: "em" is found in Emma and
    // not in Dune, so one book is displayed while the title still says 2.
    void searchKeepsTheCount()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        m_bed->friendBook(library, QStringLiteral("Dune"));
        m_bed->friendBook(library, QStringLiteral("Emma"));
        makeView(*library);
        // Typed into the field itself, so the link from the field to the filter is tested too.
        QTest::keyClicks(m_view->searchField(), QStringLiteral("em"));
        QCOMPARE(m_view->displayBooks().size(), size_t(1));
        QCOMPARE(m_view->windowTitle(), QStringLiteral("Bo's Library (2)"));
        QCOMPARE(m_view->searchField()->placeholderText(), QStringLiteral("Search Bo's books"));
    }

    // The covers open the sheet; Return and Escape close it without acting.
    void coversOpenTheSheet()
    {
        // Set before the view is made, so that it opens on the covers without a click on the
        // picker.
        m_bed->fixture.preferences().setValue(Preferences::bookViewModeKey, QStringLiteral("covers"));
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        m_bed->friendBook(library, QStringLiteral("Dune"), QStringLiteral("Frank Herbert"));
        m_bed->friendBook(library, QStringLiteral("Emma"), QStringLiteral("Austen"), false);
        // This one loan is the baseline for the counts below: it must still be the only one after
        // each way of closing the sheet.
        m_bed->borrowed(QStringLiteral("Emma"), QStringLiteral("Bo"));
        makeView(*library);
        QCOMPARE(m_view->currentPage(), m_view->gridView());
        saveScreenshot(QStringLiteral("friendlibrary-covers.png"));
        BookGridView *grid = m_view->gridView();
        // Index 0 is Dune, which is neither borrowed nor lent out, so the sheet is expected to
        // offer all its actions.
        const QRect cell = grid->visualRect(grid->model()->index(0, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        FriendBookSheet *sheet = m_view->bookSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->borrowButton()->text(), QStringLiteral("I Borrowed It"));
        QCOMPARE(sheet->askButton()->text(), QStringLiteral("Ask to Borrow"));
        QVERIFY(sheet->wishlistButton()->isVisible());
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty())
            sheet->grab().save(folder + QStringLiteral("/friendlibrary-sheet.png"));
        // Return must not set off one of the sheet's buttons. The checks below cover each action:
        // no mail draft for asking, still one loan for borrowing, and no Book for the wishlist.
        QTest::keyClick(sheet, Qt::Key_Return);
        // The view forgets a sheet once it has closed, and that may need the event loop. The old
        // pointer must not be used afterwards, so each reopening takes a new one.
        QTRY_VERIFY(!m_view->bookSheet());
        QVERIFY(m_bed->drafts.isEmpty());
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 1);
        QCOMPARE(m_bed->context().count<Book>(), 0);

        // In the title field Return closes too; Escape closes.
        sheet = m_view->openBookSheet(*m_view->displayBooks().front().book);
        QTRY_VERIFY(sheet->isVisible());
        sheet->titleField()->setFocus();
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        QTRY_VERIFY(!m_view->bookSheet());
        sheet = m_view->openBookSheet(*m_view->displayBooks().front().book);
        QTRY_VERIFY(sheet->isVisible());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!m_view->bookSheet());
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 1);
    }

    // Borrowing from the sheet without a backend client adds copies; the sheet follows the store.
    void theSheetFollowsTheStore()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        FriendBook *dune = m_bed->friendBook(library, QStringLiteral("Dune"));
        m_bed->friendBook(library, QStringLiteral("Dune Messiah"));
        // Built directly and not through makeView: this test works on widgets and needs neither
        // the fixed size nor the recorder for mail drafts.
        m_view = std::make_unique<FriendLibraryDetailView>(*library, m_bed->localEnvironment());
        m_view->show();
        FriendBookSheet *sheet = m_view->openBookSheet(*dune);
        // The friend has no address, so there is nobody to ask.
        QVERIFY(!sheet->askButton()->isVisible());
        QTest::mouseClick(sheet->borrowButton(), Qt::LeftButton);
        // The sheet stays open and changes its own label after the borrow, hence the wait.
        QTRY_COMPARE(sheet->borrowButton()->text(), QStringLiteral("Borrow Another Copy"));
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("friendBookBorrowed"))->isVisible());
        QTest::mouseClick(sheet->borrowButton(), Qt::LeftButton);
        // Without a backend a second borrow of the same title raises the quantity of the existing
        // loan from 1 to 2.
        QCOMPARE(m_bed->context().fetch<BorrowedBook>().front()->quantity(), 2);
        QTest::mouseClick(sheet->wishlistButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->findChild<QWidget *>(QStringLiteral("friendBookOnWishlist"))->isVisible());
        QVERIFY(!sheet->wishlistButton()->isVisible());
        // Emptying the author stores none; emptying the title stores an empty title.
        sheet->authorField()->setText(QStringLiteral("x"));
        // The key is sent after setText because only an edit made by the user emits textEdited.
        // setText leaves the cursor behind the "x", so one Backspace empties the field.
        QTest::keyClick(sheet->authorField(), Qt::Key_Backspace);
        QTest::keyClicks(sheet->titleField(), QString());
        // With the whole title selected, a single Backspace clears it.
        sheet->titleField()->selectAll();
        QTest::keyClick(sheet->titleField(), Qt::Key_Backspace);
        // The two fields differ when emptied: the title is a plain string and becomes empty, while
        // the author is optional and ends up with no value.
        QCOMPARE(dune->title(), QString());
        QVERIFY(!dune->author());
    }

    // A failed borrow shows its sentence; Return and Escape close the alert and clear it.
    void theAlert_data()
    {
        // The key travels as an int, a type QFETCH handles without registration, and is cast back
        // where it is pressed.
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    void theAlert()
    {
        QFETCH(int, key);
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        FriendBook *dune = m_bed->friendBook(library, QStringLiteral("Dune"));
        makeView(*library);
        // The scripted client is signed out, so the report is refused before anything is sent.
        m_view->actions().borrow(*dune);
        // The alert exists as soon as borrow() returns, because the refusal needs no reply from a
        // server; only its appearance on screen is waited for.
        QMessageBox *alert = m_view->borrowAlert();
        QVERIFY(alert);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->windowTitle(), QStringLiteral("Couldn’t Add to Both Libraries"));
        QCOMPARE(alert->text(), QStringLiteral("You are not signed in to your Cloud Account."));
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty())
            alert->grab().save(folder + QStringLiteral("/friendlibrary-alert.png"));
        QTest::keyClick(alert, Qt::Key(key));
        // Closing has to clear two things, the view's alert and the message kept by the actions.
        // The refused borrow has also left no loan behind.
        QTRY_VERIFY(!m_view->borrowAlert());
        QVERIFY(!m_view->actions().borrowErrorMessage());
        QCOMPARE(m_bed->context().count<BorrowedBook>(), 0);
    }

    // "Edit Friend" hands the matched person to the editor it is given; the history button opens their page.
    void thePersonControls()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"), QStringLiteral("bo@x.org"));
        // The history page is pushed onto a stack, so the view needs one around it and m_view
        // stays unused. The stack ends with this function, before cleanup drops the bed.
        NavigationStack stack;
        auto *view = new FriendLibraryDetailView(*library, m_bed->environment());
        stack.setRoot(view);
        stack.show();
        // No person matches yet; the control has to appear later without the view being rebuilt.
        QVERIFY(!view->editFriendAction()->isVisible());
        Borrower *bo = m_bed->library.borrower(QStringLiteral("Bo Berg"), QStringLiteral("BO@x.org"));
        QTRY_VERIFY(view->editFriendAction()->isVisible());
        QVERIFY(view->historyButton()->isVisible());
        Borrower *edited = nullptr;
        // Stands in for the real editor and only notes which person it was handed, so that the
        // test can compare the object itself.
        view->setFriendEditorOpener([&](Borrower &person, QWidget *) { edited = &person; });
        view->editFriendAction()->trigger();
        QCOMPARE(edited, bo);
        QTest::mouseClick(view->historyButton(), Qt::LeftButton);
        // The cast gives null if the top of the stack is another kind of page, and the check below
        // then stops the test before it is used.
        auto *page = qobject_cast<BorrowerDetailView *>(stack.top());
        QVERIFY(page);
        QCOMPARE(&page->person(), bo);
    }

    // The header scrolls away with the books; the keyboard brings the current book into sight; only the
    // covers tell the window's top bar that they are scrolled under it.
    void aLongLibraryScrollsAsOnePage()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        // Numbers are padded to two digits, Book 00 to Book 59, so that sorting by title equals
        // numeric order and row 59 is the last book.
        for (int i = 0; i < 60; ++i)
            m_bed->friendBook(library, QStringLiteral("Book %1").arg(i, 2, 10, QLatin1Char('0')));
        makeView(*library);
        auto *page =
            qobject_cast<QScrollArea *>(m_view->findChild<QScrollArea *>(QStringLiteral("friendLibraryListPage")));
        QVERIFY(page);
        // The page scrolls and the list does not, so the list must stand at its full height. The
        // maximum is the content's height less the visible part; with 60 rows it passes 50 row
        // heights as long as the visible part shows fewer than ten rows more than the header takes
        // up.
        QTRY_VERIFY(page->verticalScrollBar()->maximum() > 50 * FriendBookRowDelegate::rowHeight());
        QVERIFY(m_view->header()->isVisibleTo(page->widget()));
        // Making the last row current, as the arrow keys would, must move the surrounding page to
        // its very end.
        m_view->listView()->setCurrentIndex(m_view->listView()->model()->index(59, 0));
        QCOMPARE(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
        // The list page is at its end here and still reports nothing to the top bar, unlike the
        // covers below.
        QVERIFY(!m_bed->fixture.scrollState().isOverContent());

        m_view->viewModePicker()->segment(BookViewMode::Covers)->click();
        auto *covers = m_view->findChild<QScrollArea *>(QStringLiteral("friendLibraryCoversPage"));
        // Both pages share one header, which moves into the page being shown.
        QTRY_COMPARE(m_view->header()->parentWidget(), covers->widget());
        QTRY_VERIFY(covers->verticalScrollBar()->maximum() > 0);
        // The grid shows every cell, and the page follows the keyboard there too.
        BookGridView *grid = m_view->gridView();
        // The grid's height is its rows times the cell height, with the rows rounded up: 7 columns
        // give (60 + 7 - 1) / 7 = 9 rows, the last one partly filled. The lower bound of 1 avoids
        // dividing by zero while the grid has no columns yet.
        QTRY_COMPARE(grid->height(), (60 + std::max(1, grid->columnCount()) - 1) / std::max(1, grid->columnCount()) *
                                         grid->gridSize().height());
        const QModelIndex last = grid->model()->index(59, 0);
        grid->setCurrentIndex(last);
        const QRect cell = grid->visualRect(last);
        // The cell's rectangle is in the grid's coordinates, so it is mapped to the page's
        // viewport to see whether the whole cell is in sight.
        const QRect shown(grid->viewport()->mapTo(covers->viewport(), cell.topLeft()), cell.size());
        QVERIFY(covers->viewport()->rect().contains(shown));
        // setValue limits itself to the scroll range, which was found to be above 0, so the page
        // ends up scrolled in either case.
        covers->verticalScrollBar()->setValue(200);
        QTRY_VERIFY(m_bed->fixture.scrollState().isOverContent());
    }

    // Choosing a mode in the picker writes it to the shared preferences at once; the view then
    // turns to the matching page.
    void theViewModeIsShared()
    {
        FriendLibrary *library = m_bed->friendLibrary(QStringLiteral("Bo"));
        makeView(*library);
        m_view->viewModePicker()->segment(BookViewMode::Covers)->click();
        QCOMPARE(m_bed->fixture.preferences().bookViewMode(), QStringLiteral("covers"));
        QTRY_COMPARE(m_view->currentPage(), m_view->gridView());
    }

private:
    // The usual environment, with the bed's scripted client; tests that need borrows stored on the
    // spot pass the local one.
    void makeView(FriendLibrary &library) { makeView(library, m_bed->environment()); }
    void makeView(FriendLibrary &library, const ViewEnvironment &environment)
    {
        m_view = std::make_unique<FriendLibraryDetailView>(library, environment);
        // Mail links go to the bed's list of drafts, so no mail program opens and a test can check
        // that none was written.
        m_view->setMailLinkOpener(m_bed->draftRecorder());
        // A fixed size keeps row positions, scroll ranges and pictures comparable between runs.
        // The wait below matters to tests that compute click points from the layout.
        m_view->resize(760, 560);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
    // Collects the texts of the labels at any depth below root, or below the whole view when root
    // is null.
    QStringList labelTexts(QWidget *root = nullptr) const
    {
        QStringList texts;
        for (QLabel *label : (root ? root : m_view.get())->findChildren<QLabel *>())
            texts.append(label->text());
        return texts;
    }
    // Texts in menu order, so a comparison checks the order of the actions as well as their
    // presence.
    static QStringList actionTexts(const QMenu &menu)
    {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts.append(action->text());
        return texts;
    }
    void saveScreenshot(const QString &name)
    {
        // Does nothing unless the variable names a folder. Pending events run first so that
        // outstanding layout changes get into the picture.
        if (const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS"); !folder.isEmpty()) {
            QCoreApplication::processEvents();
            m_view->grab().save(folder + QLatin1Char('/') + name);
        }
    }

    // Declared before the view, so that destruction of the test object also removes the view
    // first.
    std::unique_ptr<FriendLibraryBed> m_bed;
    std::unique_ptr<FriendLibraryDetailView> m_view;
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included below.
QTEST_MAIN(TestFriendLibraryDetailView)
#include "tst_friendlibrarydetailview.moc"
