/*
 * Exercises the screen of borrowed books, with its detail and add sheets, mostly through what a
 * user reaches: clicks on painted buttons, key presses, menu items and screen reader actions. Most
 * tests put records into the fixture's context with borrowed(), which dates them back from the
 * calendar's now, and then build the view on that context. Titles and rows may catch up through
 * the event loop, so many tests process events between a change and its check. Two tests put a
 * fake session and a loan store of their own into the environment, to sign in and to answer
 * requests by hand.
 */
#include "models/borrowedbook.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/sharedloanstore.h"
#include "store/fetchdescriptor.h"
#include "store/modelcontext.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/borrowed/addborrowedbooksheet.h"
#include "views/borrowed/borrowedbookdetailsheet.h"
#include "views/borrowed/borrowedcarddelegate.h"
#include "views/borrowed/borrowedfromothersview.h"
#include "views/borrowed/borrowedrowsmodel.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QtTest>

using namespace tomekeeper;

// Borrowed by Me: sections and title, returning with undo, deleting, the detail sheet and the add sheet.
class TestBorrowedFromOthersView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Tests store layouts and preferences and do not put them back, so each one starts from a
        // new fixture.
        m_fixture = std::make_unique<ViewFixture>();
    }
    void cleanup()
    {
        // A test that stops at a failed check may leave the save failure set, so it is cleared
        // before the fixture goes.
        m_fixture->context().setSaveFailureForTesting(std::nullopt);
        m_fixture.reset();
    }

    void nothingBorrowedShowsOnlyThePlaceholder()
    {
        BorrowedFromOthersView view(m_fixture->environment(), {});
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));
        auto *pages = view.findChild<QStackedWidget *>();
        QVERIFY(pages);
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("borrowedNothingBorrowed"));
    }

    // The title counts open records: Dune with three copies and Emma with one make 2, not 4, and
    // the returned Kim is left out. Neither showing returned books nor searching changes that
    // number.
    void sectionsFollowTheReturnedPreference()
    {
        borrowed("Dune", "Anna", 3, 3);
        borrowed("Emma", "Ben", 2);
        borrowed("Kim", "Cleo", 5)->setDateReturned(now().addDays(-1));
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));
        BorrowedRowsModel *rows = view.listModel();
        // Headings are rows too. "Still Have", Dune and Emma make 3; showing returned books adds a
        // heading at row 3 and Kim at row 4, which makes 5.
        QCOMPARE(rows->rowCount(), 3);
        QCOMPARE(rows->index(0).data().toString(), QStringLiteral("Still Have"));
        QCOMPARE(rows->bookAt(1)->title(), QStringLiteral("Dune"));

        m_fixture->preferences().setValue(Preferences::showReturnedBorrowedBooksKey, true);
        // Events are processed first, so the check does not depend on the view reacting inside
        // setValue.
        QCoreApplication::processEvents();
        QCOMPARE(rows->rowCount(), 5);
        QCOMPARE(rows->index(3).data().toString(), QStringLiteral("Returned"));
        QCOMPARE(rows->bookAt(4)->title(), QStringLiteral("Kim"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));

        view.setSearchText(QStringLiteral("zzz"));
        // The list sits directly in the stack that switches between the list, the covers and the
        // page for no results, so its parent is that stack.
        auto *stack = qobject_cast<QStackedWidget *>(view.listView()->parentWidget());
        QVERIFY(stack);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("borrowedNoResults"));
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (2)"));

        view.setSearchText({});
        BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        QCOMPARE(stack->currentWidget(), static_cast<QWidget *>(view.coversArea()));
        // In the cover layout the headings are labels and not rows, so the two grids together hold
        // just the three records.
        QCOMPARE(view.gridView()->model()->rowCount() + view.returnedGridView()->model()->rowCount(), 3);
    }

    // Cards stand side by side in as many columns as the width takes, each section on lines of its own.
    void cardsFillTheWidth_data()
    {
        // The expected column counts go with the minimum card width and the paddings of the
        // layout; a change to those may need new widths here.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 700 << 1;
        QTest::newRow("wide") << 1200 << 3;
    }
    void cardsFillTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // Gives five open records, borrowed 10 down to 6 days ago. Five do not divide evenly by
        // three columns, so the last line of the wide case is only partly filled.
        for (int day = 10; day > 5; --day)
            borrowed(QByteArray("Book " + QByteArray::number(day)).constData(), "Anna", day);
        borrowed("Kim", "Cleo", 5)->setDateReturned(now().addDays(-1));
        m_fixture->preferences().setValue(Preferences::showReturnedBorrowedBooksKey, true);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(width, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *list = view.listView();
        // Rectangles are in viewport coordinates and are read from the list at each call.
        const auto rect = [&](int row) { return list->visualRect(view.listModel()->index(row)); };
        // Rows: the heading, five cards, the heading of the returned ones, its card.
        QCOMPARE(view.listModel()->rowCount(), 8);
        // Row 0 is the heading, so card n is at row n. With 3 columns, card 5 has column (5 - 1) %
        // 3 = 1 and its line starts at row 1 + 4 / 3 * 3 = 4, so it must share the top of card 4
        // and stand one card width to the right of card 1.
        for (int card = 1; card <= 5; ++card) {
            const int column = (card - 1) % columns;
            QCOMPARE(rect(card).top(), rect(1 + (card - 1) / columns * columns).top());
            QCOMPARE(rect(card).left(), rect(1).left() + column * rect(1).width());
            QVERIFY(BorrowedCardDelegate::cardRect(rect(card)).right() < list->viewport()->width());
        }
        // cardRect is relative to the viewport, so the viewport's own offset is added to get the
        // distance from the edge of the list.
        QCOMPARE(BorrowedCardDelegate::cardRect(rect(1)).left() + list->viewport()->geometry().left(),
                 BorrowedCardDelegate::outerPadding);
        // Row 6 is the "Returned" heading and row 7 is Kim. Both must start a new line, even with
        // 3 columns, where cards 4 and 5 leave a place free beside them.
        QVERIFY(rect(6).top() > rect(5).bottom());
        QCOMPARE(rect(7).left(), rect(1).left());
        QVERIFY(rect(7).top() > rect(6).bottom());
    }

    // The cover layout heads each section as the list does; "Returned" keeps a gap only below "Still Have".
    void coverSectionsHaveHeadings_data()
    {
        QTest::addColumn<bool>("showReturned");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("stillHave");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<int>("gapAboveReturned");
        const QStringList out{QStringLiteral("Dune"), QStringLiteral("Emma")};
        // The gap is 10 only where both sections show. Searching for Cleo, the owner of Kim,
        // leaves "Returned" at the top with no gap; in the first row the section is empty, so its
        // 0 is not compared.
        QTest::newRow("returned hidden") << false << QString() << out << QStringList() << 0;
        QTest::newRow("both sections") << true << QString() << out << QStringList{QStringLiteral("Kim")} << 10;
        QTest::newRow("only returned match")
            << true << QStringLiteral("Cleo") << QStringList() << QStringList{QStringLiteral("Kim")} << 0;
    }
    void coverSectionsHaveHeadings()
    {
        QFETCH(bool, showReturned);
        QFETCH(QString, search);
        QFETCH(QStringList, stillHave);
        QFETCH(QStringList, returned);
        QFETCH(int, gapAboveReturned);
        borrowed("Dune", "Anna", 3);
        borrowed("Emma", "Ben", 2);
        borrowed("Kim", "Cleo", 5)->setDateReturned(now().addDays(-1));
        // Preference and layout are stored before the view exists, the search is set once it is on
        // screen, so the headings are tested both when built and when changed.
        m_fixture->preferences().setValue(Preferences::showReturnedBorrowedBooksKey, showReturned);
        BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setSearchText(search);

        // Reads titles from the model and not from the screen, so it also works for a grid that is
        // hidden.
        const auto titles = [](QAbstractItemView *grid) {
            QStringList result;
            for (int row = 0; row < grid->model()->rowCount(); ++row)
                result << grid->model()->index(row, 0).data().toString();
            return result;
        };
        auto *stillHaveHeading = view.findChild<QLabel *>(QStringLiteral("borrowedStillHaveHeading"));
        auto *returnedHeading = view.findChild<QLabel *>(QStringLiteral("borrowedReturnedHeading"));
        QCOMPARE(stillHaveHeading->text(), QStringLiteral("Still Have"));
        QCOMPARE(returnedHeading->text(), QStringLiteral("Returned"));
        // No events are processed after setSearchText, so both grids and their headings must be up
        // to date when it returns.
        QCOMPARE(titles(view.gridView()), stillHave);
        QCOMPARE(titles(view.returnedGridView()), returned);
        QCOMPARE(stillHaveHeading->isVisible(), !stillHave.isEmpty());
        QCOMPARE(view.gridView()->isVisible(), !stillHave.isEmpty());
        QCOMPARE(returnedHeading->isVisible(), !returned.isEmpty());
        QCOMPARE(view.returnedGridView()->isVisible(), !returned.isEmpty());
        // The margin matters only while the heading is shown, so it is not compared for an empty
        // section.
        if (!returned.isEmpty())
            QCOMPARE(returnedHeading->contentsMargins().top(), gapAboveReturned);
        // Each grid shows all of its cells; the page around them scrolls.
        for (BookGridView *grid : {view.gridView(), view.returnedGridView()})
            if (grid->isVisible())
                QVERIFY(grid->viewport()->rect().contains(
                    grid->visualRect(grid->model()->index(grid->model()->rowCount() - 1, 0))));
    }

    // Every painted button of a card, and every item of a cover cell's menu, can be reached from the keyboard
    // on the current row, and the row tells a screen reader which buttons it has.
    void paintedActionsWithoutTheMouse_data()
    {
        // An empty action means that the key opens the details. Otherwise it is the text of the
        // menu item to trigger, or "Delete" for the key that asks directly.
        QTest::addColumn<bool>("covers");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("action");
        // Both layouts go through the same keys, so a shortcut that works in only one of them
        // fails here.
        for (bool covers : {false, true}) {
            const QByteArray layout = covers ? "covers: " : "cards: ";
            QTest::newRow(layout + "Return opens the details") << covers << "Return" << QString();
            QTest::newRow(layout + "Enter opens the details") << covers << "Enter" << QString();
            QTest::newRow(layout + "menu key, I Returned It") << covers << "Menu"
                                                              << "I Returned It";
            QTest::newRow(layout + "Shift+F10, Delete") << covers << "Shift+F10"
                                                        << "Delete";
            QTest::newRow(layout + "context menu event, I Returned It") << covers << "ContextMenu"
                                                                        << "I Returned It";
            QTest::newRow(layout + "Delete key asks to delete") << covers << "Delete"
                                                                << "Delete";
        }
        QTest::newRow("cards: menu key, the card's own details") << false << "Menu"
                                                                 << "View details for Dune, borrowed from Anna";
    }
    void paintedActionsWithoutTheMouse()
    {
        QFETCH(bool, covers);
        QFETCH(QString, key);
        QFETCH(QString, action);
        BorrowedBook *dune = borrowed("Dune", "Anna", 3);
        if (covers)
            BookViewModeCases::store(m_fixture->preferences(), BookViewMode::Covers);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QAbstractItemView *rows = covers ? static_cast<QAbstractItemView *>(view.gridView()) : view.listView();
        // The list has a heading above its cards, so the row is looked up; the grid holds records
        // only, and Dune is the only one.
        const QModelIndex index = rows->model()->index(covers ? 0 : view.listModel()->rowOf(dune), 0);
        rows->setFocus();
        // The keys act on the current row of the focused view, so both must be set before a key is
        // sent.
        rows->setCurrentIndex(index);
        // The description read out for the row must name the action that is about to be used.
        if (!action.isEmpty())
            QVERIFY(index.data(Qt::AccessibleDescriptionRole).toString().contains(action));

        // Return and Enter are separate key codes in Qt. Enter is the one on the keypad and is
        // sent with the keypad modifier, as a real press would be.
        if (key == QLatin1String("Return"))
            QTest::keyClick(rows, Qt::Key_Return);
        else if (key == QLatin1String("Enter"))
            QTest::keyClick(rows, Qt::Key_Enter, Qt::KeypadModifier);
        else if (key == QLatin1String("Menu"))
            QTest::keyClick(rows, Qt::Key_Menu);
        else if (key == QLatin1String("Shift+F10"))
            QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
        else if (key == QLatin1String("Delete"))
            QTest::keyClick(rows, Qt::Key_Delete);
        else {
            // What the desktop sends for the menu key.
            const QPoint centre = rows->visualRect(index).center();
            // The reason is Keyboard and the position is the centre of the current row, so the
            // menu belongs to the same row as with the other keys.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, centre, rows->viewport()->mapToGlobal(centre));
            QCoreApplication::sendEvent(rows, &event);
        }

        // The Delete key leads straight to the confirmation. The other keys that have an action
        // open the row's menu first, and the item is taken from there.
        if (key != QLatin1String("Delete") && !action.isEmpty()) {
            // The menu opens without blocking, so the test gets control back while it is up,
            // triggers the item itself and then closes the menu.
            QMenu *menu = view.rowMenu();
            QVERIFY(menu);
            QAction *item = nullptr;
            for (QAction *candidate : menu->actions())
                if (candidate->text() == action)
                    item = candidate;
            QVERIFY(item);
            QVERIFY(item->isEnabled());
            item->trigger();
            menu->close();
        }
        // There are three outcomes: the details open for Dune, the return takes effect at once and
        // can be undone, or deletion asks first and has not removed anything yet.
        if (action.isEmpty() || action.startsWith(QLatin1String("View details"))) {
            QVERIFY(view.detailSheet());
            QCOMPARE(&view.detailSheet()->book(), dune);
        } else if (action == QLatin1String("I Returned It")) {
            QVERIFY(!dune->isStillOut());
            QCOMPARE(view.recentlyReturned(), dune);
        } else {
            QVERIFY(view.deleteConfirmation());
            QCOMPARE(view.deleteConfirmation()->text(), QStringLiteral("Delete \"Dune\"?"));
        }
    }

    // Returning the current card from the keyboard leaves the keyboard on the card that took its place.
    // The card's painted buttons are buttons a screen reader can press.
    void screenReaderPressesTheCardButtons()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The children of the list's accessible interface are numbered by model row, so the card
        // is found at rowOf(dune), after the heading.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.listView());
        QAccessibleInterface *card = list->child(view.listModel()->rowOf(dune));
        QVERIFY(card);
        QStringList names;
        for (int i = 0; i < card->childCount(); ++i)
            names << card->child(i)->text(QAccessible::Name);
        // The card's children are its painted buttons, and their order is part of the check. The
        // button to press is then found by its name.
        QCOMPARE(names, (QStringList{"Delete", "I Returned It"}));
        // Pressing through the action interface must do the same as a click on the painted button:
        // the record is closed.
        card->child(names.indexOf("I Returned It"))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!dune->isStillOut());
    }

    // The current card is tied to a record and not to a row number. Returned books are hidden, so
    // Emma moves up into Dune's row and becomes current; after the undo Dune is back above her,
    // and the current card must still be Emma.
    void keyboardKeepsItsPlaceAfterAReturn()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3);
        BorrowedBook *emma = borrowed("Emma", "Ben", 2);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *list = view.listView();
        list->setFocus();
        list->setCurrentIndex(view.listModel()->index(view.listModel()->rowOf(dune)));
        view.returnBook(dune);
        // The rows are rebuilt through the event loop, and only then does the current index tell
        // where the keyboard ended up.
        QCoreApplication::processEvents();
        QCOMPARE(view.listModel()->bookAt(list->currentIndex().row()), emma);
        view.undoReturn();
        QCoreApplication::processEvents();
        QCOMPARE(view.listModel()->bookAt(list->currentIndex().row()), emma);
    }

    // A linked record has no Delete anywhere: not painted, not in its menu, not on the Delete key.
    void linkedRecordOffersNoDelete()
    {
        BorrowedBook *linked = borrowed("Dune", "Anna", 3);
        // A loan id is what makes a record linked. No loan with this id is put in the store, and
        // the card must leave out Delete all the same.
        linked->setCloudLoanID(QUuid::createUuid());
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QListView *rows = view.listView();
        const QModelIndex index = rows->model()->index(view.listModel()->rowOf(linked), 0);
        // Compared as a whole, so an additional button of any name would fail here.
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Buttons: View details for Dune, borrowed from Anna, I Returned It"));
        rows->setFocus();
        rows->setCurrentIndex(index);
        QTest::keyClick(rows, Qt::Key_Delete);
        // Checked before the menu key is pressed, so a confirmation could only have come from the
        // Delete key.
        QVERIFY(!view.deleteConfirmation());
        QTest::keyClick(rows, Qt::Key_Menu);
        QVERIFY(view.rowMenu());
        for (QAction *item : view.rowMenu()->actions())
            QVERIFY(item->text() != QLatin1String("Delete"));
    }

    // A return from the card closes the whole record and keeps its quantity of 3, so undo can
    // reopen it unchanged. Returning a single copy from the detail sheet is different: there the
    // quantity goes down.
    void cardReturnKeepsCopiesAndUndoBringsItBack()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3, 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QListView *list = view.listView();
        // The button is painted by the delegate and is not a widget, so the click goes to the
        // viewport at the rectangle the delegate works out for this row.
        const QRect row = list->visualRect(view.listModel()->index(view.listModel()->rowOf(dune)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, BorrowedCardDelegate::returnButtonRect(row).center());
        QVERIFY(!dune->isStillOut());
        QCOMPARE(dune->quantity(), qint64(3));
        QCOMPARE(view.recentlyReturned(), dune);
        auto *banner = view.findChild<QLabel *>(QStringLiteral("borrowedUndoText"));
        QCOMPARE(banner->text(), QStringLiteral("Marked “Dune” returned."));
        // The record and the banner change during the click; the window title is checked after
        // events have run.
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));

        view.findChild<QPushButton *>(QStringLiteral("borrowedUndoButton"))->click();
        QVERIFY(dune->isStillOut());
        QCOMPARE(dune->quantity(), qint64(3));
        QVERIFY(!view.recentlyReturned());
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("borrowedUndoBanner"))->isVisible());
    }

    // The record has a loan id, but the store holds no loan for it. The return then closes the
    // record before returnBook comes back, with no reply to wait for, and offers no undo.
    void linkedRecordWithoutCachedLoanClosesWithoutUndo()
    {
        BorrowedBook *linked = borrowed("Dune", "Anna", 3);
        linked->setCloudLoanID(QUuid::createUuid());
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.returnBook(linked);
        QVERIFY(!linked->isStillOut());
        QVERIFY(!view.recentlyReturned());
    }

    // The banner holds one return at a time: the second replaces the first, so undo now applies to
    // Emma and no longer to Dune.
    void laterReturnKeepsTheBanner()
    {
        BorrowedBook *first = borrowed("Dune", "Anna", 3);
        BorrowedBook *second = borrowed("Emma", "Ben", 2);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.markReturned(first);
        view.markReturned(second);
        QCOMPARE(view.recentlyReturned(), second);
        QCOMPARE(view.undoBannerText(), QStringLiteral("Marked “Emma” returned."));
    }

    void deleteAsksFirst()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        // requestDelete only opens the question and returns. The record goes when the confirming
        // button is pressed, and Cancel must leave it alone.
        view.requestDelete(dune);
        QMessageBox *confirmation = view.deleteConfirmation();
        QVERIFY(confirmation);
        QCOMPARE(confirmation->text(), QStringLiteral("Delete \"Dune\"?"));
        confirmation->findChild<QPushButton *>(QStringLiteral("borrowedCancelDelete"))->click();
        QCOMPARE(bookCount(), size_t(1));

        view.requestDelete(dune);
        // The confirmation is fetched again, because the first one was closed by Cancel.
        view.deleteConfirmation()->findChild<QPushButton *>(QStringLiteral("borrowedConfirmDelete"))->click();
        QCOMPARE(bookCount(), size_t(0));
        QCoreApplication::processEvents();
        QCOMPARE(view.windowTitle(), QStringLiteral("Borrowed by Me (0)"));
    }

    // Return on the focused Delete button still answers Cancel; a title is shown as it was typed.
    void returnNeverDeletes()
    {
        BorrowedBook *marked = borrowed("<b>Dune</b>", "Anna", 1);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.show();
        view.requestDelete(marked);
        QMessageBox *confirmation = view.deleteConfirmation();
        QCOMPARE(confirmation->textFormat(), Qt::PlainText);
        auto *remove = confirmation->findChild<QPushButton *>(QStringLiteral("borrowedConfirmDelete"));
        // In a Qt dialog Return normally presses the focused button if it is auto-default. Focus
        // is put on Delete to create that case, and the box must still not delete.
        remove->setFocus();
        QTest::keyClick(remove, Qt::Key_Return);
        // Events run first, so that a deletion carried out later would still show in the count.
        QCoreApplication::processEvents();
        QCOMPARE(bookCount(), size_t(1));
    }

    // Starts with three copies: returning one leaves 2 and keeps the record open, and returning
    // the rest closes it with the quantity still at 2, the number that was out at the end.
    void detailSheetReturnsOneCopyThenAll()
    {
        BorrowedBook *dune = borrowed("Dune", "Anna", 3, 3);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.openDetails(dune);
        BorrowedBookDetailSheet *sheet = view.detailSheet();
        QVERIFY(sheet);
        // The borrowing date stands in the middle and changes with the day the test runs, so only
        // the start and the end of the header are compared.
        QVERIFY(sheet->headerText().startsWith(QStringLiteral("3 copies · Borrowed ")));
        QVERIFY(sheet->headerText().endsWith(QStringLiteral(" · 3 days")));

        auto *author = sheet->findChild<QLineEdit *>(QStringLiteral("borrowedDetailAuthor"));
        // Edits reach the record with each key, without a save button. Emptying the field must
        // give no author at all, not an empty string.
        QTest::keyClicks(author, QStringLiteral("F"));
        QCOMPARE(dune->author(), std::optional<QString>(QStringLiteral("F")));
        QTest::keyClick(author, Qt::Key_Backspace);
        QVERIFY(!dune->author());

        sheet->findChild<QPushButton *>(QStringLiteral("borrowedReturnOneCopy"))->click();
        QCoreApplication::processEvents();
        QCOMPARE(dune->quantity(), qint64(2));
        QVERIFY(dune->isStillOut());
        // Looked up after the first return has been processed, since its caption counts the copies
        // left: 3 - 1 = 2.
        auto *all = sheet->findChild<QPushButton *>(QStringLiteral("borrowedReturnAll"));
        QVERIFY(all);
        QCOMPARE(all->text(), QStringLiteral("Returned All 2"));
        all->click();
        QVERIFY(!dune->isStillOut());
        QCOMPARE(dune->quantity(), qint64(2));
        QCOMPARE(view.recentlyReturned(), dune);
    }

    // The rows are object names of fields in the detail sheet. The test looks each one up as a
    // QLineEdit, so a field changed to another widget type would come back null.
    void returnInAFieldOnlyEndsTheEdit_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << QStringLiteral("borrowedDetailTitle");
        QTest::newRow("author") << QStringLiteral("borrowedDetailAuthor");
        QTest::newRow("owner") << QStringLiteral("borrowedDetailOwner");
        QTest::newRow("notes") << QStringLiteral("borrowedDetailNotes");
    }

    // Return in a dialog field can press the default button, which in this sheet could return
    // copies or close it. The quantity, the open state and the sheet itself are therefore checked
    // after the key.
    void returnInAFieldOnlyEndsTheEdit()
    {
        QFETCH(QString, field);
        BorrowedBook *dune = borrowed("Dune", "Anna", 3, 2);
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.show();
        view.openDetails(dune);
        // Held in a QPointer, so that a sheet closed and deleted by the key press is seen as null
        // and not used after its end.
        QPointer<BorrowedBookDetailSheet> sheet = view.detailSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *edit = sheet->findChild<QLineEdit *>(field);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(dune->quantity(), qint64(2));
        QVERIFY(dune->isStillOut());
        QVERIFY(sheet && sheet->isVisible());
    }

    // The owner rows share the form's columns and keep their height when the note under the form shows.
    void toolbarLeadsWithTheSyncStatusWhileSignedIn()
    {
        // Session and store are declared before the view, so they outlive it, and they take the
        // place of the fixture's own in the environment.
        FakeCloudSession cloud;
        SharedLoanStore store(cloud.session());
        ViewFixture &fixture = *m_fixture;
        ViewEnvironment environment{fixture.context(),       fixture.preferences(),
                                    cloud.session(),         store,
                                    fixture.updateChecker(), fixture.reminders(),
                                    fixture.lending(),       fixture.scrollState(),
                                    fixture.covers(),        nullptr};
        BorrowedFromOthersView view(environment, {});
        // Reads the view's actions afresh at each call, since signing in and out changes them. An
        // action without an object name appears by its text.
        const auto names = [&view] {
            QStringList list;
            for (const QAction *action : view.actions())
                list << (action->objectName().isEmpty() ? action->text() : action->objectName());
            return list;
        };
        const QStringList own{QStringLiteral("borrowedViewModePicker"), QStringLiteral("borrowedReturnedToggle"),
                              QStringLiteral("borrowedAddAction")};
        QCOMPARE(names().mid(1), own.mid(1));
        QCOMPARE(names().size(), 3);

        // Signing in puts the sync status and the refresh in front of the three standing actions,
        // 3 + 2 = 5, and signing out takes them away again.
        QVERIFY(cloud.signIn(QUuid::createUuid(), fixture.context()));
        QCOMPARE(names().mid(0, 2),
                 (QStringList{QStringLiteral("sharedLoanSyncStatusAction"), QStringLiteral("sharedLoanRefresh")}));
        QCOMPARE(names().size(), 5);
        QVERIFY(cloud.signOut(fixture.context()));
        QCOMPARE(names().size(), 3);
    }

    // A shared return from the sheet: its button waits with the progress indicator, as the card and the cover
    // cell do, and the sheet closes once the returned loan has closed the record.
    void sharedReturnShowsItsProgressThenClosesTheSheet()
    {
        FakeCloudSession cloud;
        SharedLoanStore store(cloud.session());
        ViewFixture &fixture = *m_fixture;
        // The signed-in account is the borrower in the row below, so the loan is seen from the
        // borrower's side.
        const QUuid me = QUuid::createUuid();
        QVERIFY(cloud.signIn(me, fixture.context()));
        BorrowedBook *dune = borrowed("Dune", "Ann", 3);
        // The row is kept in a variable because the same loan is sent several times, first as
        // active and later, with two fields changed, as returned.
        QJsonObject row{{"id", uuidText(QUuid::createUuid())},
                        {"owner_id", uuidText(QUuid::createUuid())},
                        {"borrower_id", uuidText(me)},
                        {"owner_local_book_id", uuidText(QUuid::createUuid())},
                        {"owner_local_loan_id", uuidText(QUuid::createUuid())},
                        {"title", "Dune"},
                        {"owner_name", "Ann"},
                        {"borrower_name", "Bo"},
                        {"checkout_date", "2026-05-01T10:00:00Z"},
                        {"status", "active"},
                        {"created_at", "2026-05-01T10:00:00Z"},
                        {"updated_at", "2026-05-01T10:00:00Z"}};
        // fromJson gives an optional, so a row it cannot read stops the test here and not at a
        // confusing later point.
        const std::optional<SharedLoan> shared = SharedLoan::fromJson(row);
        QVERIFY(shared);
        // The record needs the loan's id and the store needs the loan itself. Without the stored
        // loan the return would close the record at once, as in
        // linkedRecordWithoutCachedLoanClosesWithoutUndo, and no progress could be seen.
        dune->setCloudLoanID(shared->id);
        store.setLoansForTesting({*shared});
        ViewEnvironment environment{fixture.context(),       fixture.preferences(),
                                    cloud.session(),         store,
                                    fixture.updateChecker(), fixture.reminders(),
                                    fixture.lending(),       fixture.scrollState(),
                                    fixture.covers(),        nullptr};
        BorrowedFromOthersView view(environment, {});
        view.resize(700, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.openDetails(dune);
        QPointer<BorrowedBookDetailSheet> sheet = view.detailSheet();
        QVERIFY(sheet);
        auto *returnButton = sheet->findChild<QPushButton *>(QStringLiteral("borrowedDetailReturn"));
        auto *marking = sheet->findChild<QWidget *>(QStringLiteral("borrowedDetailMarking"));
        QVERIFY(returnButton->isEnabled());
        // isVisibleTo asks whether the indicator would show together with the sheet, so the result
        // does not depend on the sheet's own window being visible.
        QVERIFY(!marking->isVisibleTo(sheet));

        // The screen's own refresh on appearing answers first.
        FakeBackendClient &client = cloud.client();
        // An answer may lead to another request, so this runs until none is left. Then the single
        // pending call below can only come from the button.
        while (client.pendingCount() > 0)
            client.answerJson(0, QJsonDocument(QJsonArray{row}).toJson());
        returnButton->click();
        QCOMPARE(client.pendingCount(), 1);
        QVERIFY(client.pendingCall(0).target.contains(QStringLiteral("mark_shared_loan_returned")));
        // The sheet stays open while the call waits, with its button disabled so the return cannot
        // be sent twice from it.
        QVERIFY(sheet);
        QVERIFY(!returnButton->isEnabled());
        QVERIFY(marking->isVisibleTo(sheet));
        QCOMPARE(marking->accessibleName(), QStringLiteral("Marking this book returned"));
        // The card holds the same indicator for a screen reader, the cover cell its own.
        QListView *list = view.listView();
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(list)->child(view.listModel()->rowOf(dune));
        QStringList names;
        for (int i = 0; i < card->childCount(); ++i)
            names << card->child(i)->text(QAccessible::Name);
        QVERIFY2(names.contains(QStringLiteral("Marking this book returned")), qPrintable(names.join(u'|')));
        // The cover grid's model follows the records even while the list is the layout in use, so
        // its cell can be checked without switching.
        const QModelIndex cell = view.gridModel()->index(view.gridModel()->rowOf(dune));
        QVERIFY(cell.data(BookGridCell::BusyRole).toBool());
        QVERIFY(cell.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Marking Dune returned")));

        // The same loan comes back with a new status and a return time, first as the reply to the
        // call and then in the refresh. Its id stays the same, which is what links it to Dune.
        row.insert(QStringLiteral("status"), QStringLiteral("returned"));
        row.insert(QStringLiteral("returned_at"), QStringLiteral("2026-05-02T10:00:00Z"));
        client.answerJson(0, QJsonDocument(row).toJson());
        QTRY_COMPARE(client.pendingCount(), 1); // the refresh that follows
        client.answerJson(0, QJsonDocument(QJsonArray{row}).toJson());
        // The record is closed as soon as the refresh is answered, while the sheet may need the
        // event loop to close, so only the sheet is waited for.
        QVERIFY(!dune->isStillOut());
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(!cell.data(BookGridCell::BusyRole).toBool());
    }

    // Measures the add sheet in both of its owner modes: first the picker, then the name field
    // that replaces it. One person is saved beforehand, because without any the sheet opens in the
    // mode for a new person and the picker would not show.
    void addSheetRowsLineUp()
    {
        m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Ada")));
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.show();
        view.openAddSheet();
        AddBorrowedBookSheet *sheet = view.addSheet();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *title = sheet->findChild<QLineEdit *>(QStringLiteral("addBorrowedTitle"));
        // A typed title brings up the match preview, so the heights below are measured in the
        // tighter layout.
        QTest::keyClicks(title, QStringLiteral("Middlemarch"));
        QCoreApplication::processEvents();
        QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("addBorrowedMatchPreview"))->isVisible());
        auto *picker = sheet->findChild<QComboBox *>(QStringLiteral("addBorrowedPersonPicker"));
        auto *someoneNew = sheet->findChild<QPushButton *>(QStringLiteral("addBorrowedSomeoneNew"));
        // Positions are mapped to the sheet, because x() is relative to a widget's own parent and
        // the two may have different ones.
        QCOMPARE(picker->mapTo(sheet, QPoint()).x(), title->mapTo(sheet, QPoint()).x());
        for (QWidget *row : {static_cast<QWidget *>(picker), static_cast<QWidget *>(someoneNew)})
            QVERIFY2(row->height() >= row->sizeHint().height(), qPrintable(row->objectName()));

        // Switches to a new person. The name field must take over the picker's column, and the
        // button leading back must not be squeezed either.
        someoneNew->click();
        QCoreApplication::processEvents();
        auto *name = sheet->findChild<QLineEdit *>(QStringLiteral("addBorrowedOwnerName"));
        QVERIFY(name->isVisible() && !picker->isVisible());
        QCOMPARE(name->mapTo(sheet, QPoint()).x(), title->mapTo(sheet, QPoint()).x());
        auto *choose = sheet->findChild<QPushButton *>(QStringLiteral("addBorrowedChooseExisting"));
        for (QWidget *row : {static_cast<QWidget *>(name), static_cast<QWidget *>(choose)})
            QVERIFY2(row->height() >= row->sizeHint().height(), qPrintable(row->objectName()));
    }

    void addSheetRecordsOnceAfterAFailedSave_data()
    {
        QTest::addColumn<bool>("existingRecord");
        QTest::newRow("new record") << false;
        QTest::newRow("copy of an open record") << true;
    }
    // After a failed save the context must be as it was, and the next press must add exactly once.
    // For a new record the copies go from 0 to 1; with an open record they stay at 1 and then
    // become 2 on that same record, so there is one book in both cases.
    void addSheetRecordsOnceAfterAFailedSave()
    {
        QFETCH(bool, existingRecord);
        if (existingRecord) {
            m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Anna")));
            borrowed("Dune", "Anna", 1);
            // Saved beforehand, so the later failure has a stored state of one book and one person
            // to fall back to.
            QVERIFY(m_fixture->context().save());
        }
        BorrowedFromOthersView view(m_fixture->environment(), {});
        view.openAddSheet();
        AddBorrowedBookSheet *sheet = view.addSheet();
        QVERIFY(sheet);
        // The sheet starts by asking for a new person when none is saved, and with the picker when
        // there is one.
        QCOMPARE(sheet->isAddingNew(), !existingRecord);
        QVERIFY(!sheet->addButton()->isEnabled());
        // The spaces around the title must be dropped. Otherwise it would not match the open Dune
        // record, and a second one would be made.
        sheet->titleField()->setText(QStringLiteral("  Dune "));
        if (existingRecord) {
            // A title alone is not enough: the picker still stands on the entry that chooses
            // nobody, and Anna is at index 1.
            QVERIFY(!sheet->addButton()->isEnabled());
            sheet->personPicker()->setCurrentIndex(1);
        } else {
            sheet->nameField()->setText(QStringLiteral("Anna"));
            // A contact made of spaces counts as none, so the person is stored without contact
            // details, as checked at the end.
            sheet->contactField()->setText(QStringLiteral("  "));
        }
        QVERIFY(sheet->addButton()->isEnabled());

        m_fixture->context().setSaveFailureForTesting(QStringLiteral("disk full"));
        // No reply has to be given here: without an e-mail the add is local, and the save fails
        // within the click.
        sheet->addButton()->click();
        auto *alert = sheet->findChild<QMessageBox *>(QStringLiteral("addBorrowedFailureAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Couldn’t Add to Both Libraries"));
        alert->close();
        // The same sheet is still open after the alert, so what was typed is there for the second
        // try.
        QCOMPARE(view.addSheet(), sheet);
        // Nothing of the failed try may remain, neither a new record or person nor an extra copy
        // on the existing record.
        QCOMPARE(copies(), qint64(existingRecord ? 1 : 0));
        QCOMPARE(peopleCount(), size_t(existingRecord ? 1 : 0));

        m_fixture->context().setSaveFailureForTesting(std::nullopt);
        QVERIFY(sheet->addButton()->isEnabled());
        sheet->addButton()->click();
        // Records and copies are compared separately: one book with 2 copies means the existing
        // record was raised and no second record was made.
        QCOMPARE(bookCount(), size_t(1));
        QCOMPARE(copies(), qint64(existingRecord ? 2 : 1));
        QCOMPARE(peopleCount(), size_t(1));
        const auto people = m_fixture->context().fetch(FetchDescriptor<Borrower>{});
        QVERIFY(!people.front()->contactInfo());
        QVERIFY(!m_fixture->context().hasChanges());
        QCOMPARE(m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}).front()->title(), QStringLiteral("Dune"));
    }

private:
    // Taken from the app's calendar and not from the system clock directly, so ages such as the "3
    // days" in the detail sheet are counted from the same now.
    static QDateTime now() { return DayCalendar::current().now(); }
    // Inserts a record and returns the pointer the context gives back; the context owns it.
    // Nothing is saved here, so a test that needs a stored record calls save() itself.
    BorrowedBook *borrowed(const char *title, const char *owner, int daysAgo, qint64 quantity = 1)
    {
        return m_fixture->context().insert(std::make_unique<BorrowedBook>(
            QString::fromUtf8(title), std::nullopt, QString::fromUtf8(owner), now().addDays(-daysAgo), std::nullopt,
            std::nullopt, std::nullopt, quantity));
    }
    size_t bookCount() const { return m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}).size(); }
    size_t peopleCount() const { return m_fixture->context().fetch(FetchDescriptor<Borrower>{}).size(); }
    // Adds up quantities where bookCount counts records. One Dune with quantity 2 gives 2 here and
    // 1 there, which tells an added copy from an added record.
    qint64 copies() const
    {
        qint64 total = 0;
        for (const BorrowedBook *book : m_fixture->context().fetch(FetchDescriptor<BorrowedBook>{}))
            total += book->quantity();
        return total;
    }

    std::unique_ptr<ViewFixture> m_fixture;
};

QTEST_MAIN(TestBorrowedFromOthersView)
#include "tst_borrowedfromothersview.moc"
