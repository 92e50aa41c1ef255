/*
 * Drives a live WishlistView with clicks, keys, drag events, menu actions and accessibility calls,
 * then checks both the stored books and what the widgets show. A typical test sets the folder
 * order preference, creates books through wish(), builds the view on the fixture's environment and
 * calls settle() before it looks at rows. The folder preference comes before the view, and row
 * rectangles are read after the window is shown. Dialogs and menus are opened without blocking,
 * found by object name or as the active popup, and answered from the test. Books, preferences and
 * view share one fixture, which is built anew for each test function and data row.
 */
#include "models/book.h"
#include "models/deletedbook.h"
#include "platform/desktop/preferences.h"
#include "store/fetchdescriptor.h"
#include "support/viewfixture.h"
#include "views/common/bookviewmode.h"
#include "views/common/quickaddbookfield.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/viewmodepicker.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistfolders.h"
#include "views/wishlist/wishlistrowdelegate.h"
#include "views/wishlist/wishlistrules.h"
#include "views/wishlist/wishlistview.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <QVBoxLayout>

using namespace tomekeeper;

// Takes the bookstore links the screen opens, so no browser starts.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // Links are kept in order of arrival, repeats included, so comparing with a list of one also
    // proves that the link was opened only once.
    QList<QUrl> opened;
    // QDesktopServices calls the handler by its name through the meta-object, so it has to stay
    // invokable, and its name must match the "open" string given to setUrlHandler().
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

// The wishlist screen's wiring: adding, the folder sections, drops, the menus, the dialogs and the sheet.
class TestWishlistView : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one, so no
    // books or preferences carry over.
    void init()
    {
        // Test mode comes before the fixture, so a standard path looked up while the fixture is
        // being built already points to the test location.
        QStandardPaths::setTestModeEnabled(true);
        m_fixture = std::make_unique<ViewFixture>();
    }
    // Qt Test calls this after the test function has returned, when its local view is already
    // destroyed, so the view goes before the environment it was built on.
    void cleanup() { m_fixture.reset(); }

    // Covers the quick-add field from an empty wishlist: blank text is refused, and three quick
    // submissions of one title give one book.
    void emptyStateAndQuickAdd()
    {
        WishlistView view(m_fixture->environment());
        QVERIFY(view.showsEmptyState());
        QCOMPARE(view.windowTitle(), WishlistRules::navigationTitle(0));
        QLineEdit *field = view.quickAdd()->textField();
        QPushButton *add = view.quickAdd()->addButton();
        QVERIFY(field && add);
        QCOMPARE(field->placeholderText(), QStringLiteral("Add a book you'd like to get..."));

        // Spaces and a tab count as blank. The button stays disabled, and Return neither adds a
        // book nor clears the text; the events are processed first so that a delayed reaction
        // would show.
        field->setText(QStringLiteral(" \t "));
        QVERIFY(!add->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), QStringLiteral(" \t "));

        // Only the outer spaces are trimmed: "  Two  Towers " is stored as "Two  Towers", with
        // both inner spaces kept.
        field->setText(QStringLiteral("  Two  Towers "));
        QVERIFY(add->isEnabled());
        // Return twice and a click follow each other with no event processing in between, as from
        // an impatient user. Only the first may add a book.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Return);
        add->click();
        // The add may finish in a later turn of the event loop, so the count is polled. The title
        // checked at the end, built for a count of 1, would also give away a late second book.
        QTRY_COMPARE(wishlist().size(), size_t(1));
        QCoreApplication::processEvents();
        QCOMPARE(wishlist().front()->title(), QStringLiteral("Two  Towers"));
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->isEnabled());
        QVERIFY(!add->isEnabled());
        QTRY_VERIFY(!view.showsEmptyState());
        QCOMPARE(view.windowTitle(), WishlistRules::navigationTitle(1));
    }

    void foldersAsSections()
    {
        // Only "Later" is in the stored order. "Gifts" exists solely because a book names it, and
        // the view has to show both.
        m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
        Book *filed = wish("Dune", QStringLiteral("Gifts"));
        Book *loose = wish("Emma");
        WishlistView view(m_fixture->environment());
        settle();
        QTreeWidget *list = view.list();
        // Three top-level rows: the unfiled "Emma", the empty "Later" and "Gifts". "Dune" is not
        // counted, since it sits below "Gifts".
        QCOMPARE(list->topLevelItemCount(), 3);
        // Unfiled books come before the folders.
        QCOMPARE(list->topLevelItem(0), view.itemForBook(*loose));
        QTreeWidgetItem *later = view.itemForFolder(QStringLiteral("Later"));
        QVERIFY(later);
        QCOMPARE(later->text(1), QStringLiteral("(empty — drag books here)"));
        QTreeWidgetItem *gifts = view.itemForFolder(QStringLiteral("Gifts"));
        QCOMPARE(gifts->childCount(), 1);
        QCOMPARE(view.itemForBook(*filed)->parent(), gifts);
    }

    // Plays a drag by sending the enter, move and drop events by hand, because a real QDrag would
    // run its own event loop and depend on the platform's pointer.
    void dropMovesABookIntoAFolder()
    {
        m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
        Book *book = wish("Dune");
        WishlistView view(m_fixture->environment());
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeWidget *list = view.list();
        // The rectangle is in viewport coordinates, which is also what the events below need, as
        // they are sent to the viewport and not to the tree.
        const QRect header = list->visualItemRect(view.itemForFolder(QStringLiteral("Later")));

        // No QDrag takes over the data here and the events hold a plain pointer to it, so the test
        // owns it and keeps it alive past the last of them.
        std::unique_ptr<QMimeData> mime(WishlistDrop::mimeData({WishlistDrop::bookPayload(*book)}));
        QDragEnterEvent enter(header.center(), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(header.center(), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QVERIFY(move.isAccepted());
        // While the pointer hovers, the folder under it is the highlighted target; after the drop
        // the highlight has to be gone again.
        QCOMPARE(view.drop().dropHighlight(), std::optional<QString>(QStringLiteral("Later")));
        QDropEvent drop(QPointF(header.center()), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The book changes within the drop event itself, so this is checked at once. The tree
        // follows later, which is why its rows are compared only after settle().
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Later")));
        QVERIFY(!view.drop().dropHighlight());
        settle();
        QCOMPARE(view.itemForBook(*book)->parent(), view.itemForFolder(QStringLiteral("Later")));

        // Any other text is refused.
        QMimeData junk;
        junk.setText(QStringLiteral("hello"));
        QDropEvent refused(QPointF(header.center()), Qt::MoveAction, &junk, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void coversLayoutDropsAndHeaders()
    {
        // With "Later" as the only folder, one folder grid is expected, so looking it up by object
        // name below can't pick the wrong one.
        m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
        Book *book = wish("Dune", QStringLiteral("Later"));
        wish("Emma");
        WishlistView view(m_fixture->environment());
        view.resize(600, 700);
        view.show();
        view.viewModePicker()->setMode(BookViewMode::Covers);
        // The covers are looked up only after the switch of mode has been worked through, as the
        // grids and headers are found by name among the area's children.
        settle();
        QVERIFY(view.coversArea()->isVisible());
        auto *unfiled = view.coversArea()->findChild<QListView *>(QStringLiteral("wishlistUnfiledGrid"));
        auto *folderGrid = view.coversArea()->findChild<QListView *>(QStringLiteral("wishlistFolderGrid"));
        QVERIFY(unfiled && folderGrid);
        QCOMPARE(unfiled->model()->rowCount(), 1);
        QCOMPARE(folderGrid->model()->rowCount(), 1);
        QVERIFY(view.coversArea()->findChild<QWidget *>(QStringLiteral("wishlistFolderHeader")));

        // Dropping a book on the grid of unfiled books takes it out of its folder.
        std::unique_ptr<QMimeData> mime(WishlistDrop::mimeData({WishlistDrop::bookPayload(*book)}));
        // The drop is aimed at the middle of the whole grid, not at a particular cover, since the
        // grid stands for "no folder".
        const QPoint inside = unfiled->viewport()->rect().center();
        QDragEnterEvent enter(inside, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(unfiled->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(inside), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(unfiled->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!book->wishlistFolder());
        settle();
        // The grid is looked up again instead of reusing the old pointer, so the check holds even
        // if the redraw replaced the widget. It now has two books: "Emma" and the unfiled "Dune".
        unfiled = view.coversArea()->findChild<QListView *>(QStringLiteral("wishlistUnfiledGrid"));
        QCOMPARE(unfiled->model()->rowCount(), 2);
    }

    void rowGotItButton()
    {
        Book *book = wish("Dune", QStringLiteral("Gifts"));
        // A quantity other than 1 shows that "Got It" leaves the count alone: it has to be 2
        // afterwards, neither reset nor raised.
        book->setQuantity(2);
        WishlistView view(m_fixture->environment());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTreeWidget *list = view.list();
        // The buttons are painted by the row and are no widgets, so a click has to be aimed by
        // position: 20 pixels in from the right edge, at half the row's height.
        const QRect row = list->visualItemRect(view.itemForBook(*book));
        // "Got It" is the row's last button.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
        QVERIFY(!book->onWishlist());
        QVERIFY(!book->wishlistFolder());
        QCOMPARE(book->quantity(), qint64(2));
        // The click on the button does not also open the book.
        QVERIFY(!view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet")));

        Book *other = wish("Emma");
        // Lets the list drop the row of "Dune" and add "Emma" before the new row's rectangle is
        // read.
        settle();
        const QRect otherRow = list->visualItemRect(view.itemForBook(*other));
        // 80 pixels from the left is on the row but off its buttons, so this click opens the
        // sheet. It also shows that the missing sheet above was not down to clicks that do
        // nothing.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(otherRow.left() + 80, otherRow.center().y()));
        QVERIFY(view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet")));
    }

    void bookMenuMovesAndGetsIt()
    {
        m_fixture->preferences().setValue("wishlistFolderOrder",
                                          QStringList{QStringLiteral("Later"), QStringLiteral("Gifts")});
        // Stored in lower case on purpose, while the list says "Gifts": the menu has to match
        // folder names without regard to case.
        Book *book = wish("Dune", QStringLiteral("gifts"));
        book->setQuantity(3);
        WishlistView view(m_fixture->environment());
        settle();
        // The menu is never shown. The unique_ptr deletes it, and the actions are triggered
        // directly.
        std::unique_ptr<QMenu> menu(view.bookMenu(*book, nullptr));
        QMenu *move = action(menu.get(), QStringLiteral("Move to Folder"))->menu();
        // The icon serves as the check mark, so only the folder holding the book may have one.
        QVERIFY(!action(move, QStringLiteral("Gifts"))->icon().isNull());
        QVERIFY(action(move, QStringLiteral("Later"))->icon().isNull());
        action(move, QStringLiteral("Later"))->trigger();
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Later")));
        QVERIFY(action(menu.get(), QStringLiteral("Find on Amazon")));

        // The same menu is used after the move, though it was built while the book was still in
        // "gifts": its action works on the book as it is now.
        action(menu.get(), QStringLiteral("Got It — Add to Library"))->trigger();
        QVERIFY(!book->onWishlist());
        QVERIFY(!book->wishlistFolder());
        QCOMPARE(book->quantity(), qint64(3));
        settle();
        // The preference listed two folders from the start, yet with no book left on the wishlist
        // the view counts as empty again.
        QVERIFY(view.showsEmptyState());
    }

    // The folder holding the book reads as checked, also when the stored name differs in case; no other does.
    void moveToFolderTellsScreenReadersTheCurrentFolder()
    {
        m_fixture->preferences().setValue("wishlistFolderOrder",
                                          QStringList{QStringLiteral("Later"), QStringLiteral("Gifts")});
        Book *book = wish("Dune", QStringLiteral("gifts"));
        WishlistView view(m_fixture->environment());
        settle();
        std::unique_ptr<QMenu> menu(view.bookMenu(*book, nullptr));
        QMenu *move = action(menu.get(), QStringLiteral("Move to Folder"))->menu();
        // Asks for the submenu as a screen reader sees it; its children are the menu entries, in
        // menu order.
        QAccessibleInterface *entries = QAccessible::queryAccessibleInterface(move);
        QVERIFY(entries);
        QStringList checked;
        for (int i = 0; i < entries->childCount(); ++i) {
            if (entries->child(i)->state().checked)
                checked << entries->child(i)->text(QAccessible::Name);
        }
        // The whole list is compared, so a second checked entry would fail as well as a missing
        // one.
        QCOMPARE(checked, QStringList{QStringLiteral("Gifts")});
        QVERIFY(entries->child(1)->state().checkable);
        // An entry for another place is not just unchecked but not checkable at all, so there is
        // no check state to read out for it.
        QVERIFY(!entries->child(0)->state().checkable);

        // Choosing the checked folder again stores the name as listed.
        action(move, QStringLiteral("Gifts"))->trigger();
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Gifts")));
    }

    void newFolderDialogFilesTheBook()
    {
        Book *book = wish("Dune");
        WishlistView view(m_fixture->environment());
        view.show();
        // The call returns while the dialog is still open; if it waited for an answer, the test
        // would hang here. The dialog is then found as a child of the view.
        view.askForNewFolder(book);
        auto *dialog = view.findChild<QInputDialog *>(QStringLiteral("newFolderDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New Folder"));
        QCOMPARE(dialog->labelText(), WishlistRules::newFolderMessage(book));
        // The name is trimmed before use, so "  Poetry " files the book under "Poetry".
        dialog->setTextValue(QStringLiteral("  Poetry "));
        dialog->accept();
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Poetry")));
        // The stored order was empty, so the new folder is its only entry. Creating a folder
        // records it there besides filing the book.
        QCOMPARE(view.folders().folderOrder(), QStringList{QStringLiteral("Poetry")});
    }

    void renameAndDeleteFolder()
    {
        // "Gifts" is not in the stored order and is known only through this book, so renaming has
        // to reach the book itself.
        Book *book = wish("Dune", QStringLiteral("Gifts"));
        WishlistView view(m_fixture->environment());
        view.show();
        view.askToRenameFolder(QStringLiteral("Gifts"));
        auto *dialog = view.findChild<QInputDialog *>(QStringLiteral("renameFolderDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->textValue(), QStringLiteral("Gifts"));
        dialog->setTextValue(QStringLiteral("Presents"));
        dialog->accept();
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Presents")));

        std::unique_ptr<QMenu> menu(view.folderMenu(QStringLiteral("Presents"), nullptr));
        // Deleting takes effect at once, with no question asked, and loses no book: "Dune" stays
        // on the wishlist without a folder.
        action(menu.get(), QStringLiteral("Delete Folder"))->trigger();
        QVERIFY(!book->wishlistFolder());
        QVERIFY(book->onWishlist());
    }

    void removeGoesToRecentlyDeleted_data()
    {
        // The answer decides where the book ends up: "Remove" gives 0 wished and 1 deleted,
        // "Cancel" gives 1 and 0.
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Remove") << true;
        QTest::newRow("Cancel") << false;
    }
    void removeGoesToRecentlyDeleted()
    {
        QFETCH(bool, confirm);
        Book *book = wish("Dune");
        WishlistView view(m_fixture->environment());
        view.show();
        view.askToRemove(*book);
        auto *box = view.findChild<QMessageBox *>(QStringLiteral("removeFromWishlistConfirmation"));
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Remove \"Dune\" from the wishlist?"));
        // The button is picked by its visible label instead of its role, so the wording is tested
        // along with the effect.
        QAbstractButton *button = nullptr;
        for (QAbstractButton *candidate : box->buttons())
            if (candidate->text() == (confirm ? QStringLiteral("Remove") : QStringLiteral("Cancel")))
                button = candidate;
        QVERIFY(button);
        button->click();
        settle();
        QCOMPARE(wishlist().size(), size_t(confirm ? 0 : 1));
        // Removing keeps a record: the book turns into one DeletedBook and does not simply vanish.
        QCOMPARE(m_fixture->context().fetch(FetchDescriptor<DeletedBook>{}).size(), size_t(confirm ? 1 : 0));
    }

    void detailSheetEditsAndGetsIt()
    {
        Book *book = wish("Dune");
        book->setAuthor(QStringLiteral("Frank"));
        WishlistView view(m_fixture->environment());
        view.show();
        view.openDetail(*book);
        auto *sheet = view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet"));
        QVERIFY(sheet);
        auto *author = sheet->findChild<QLineEdit *>(QStringLiteral("detailAuthorField"));
        QCOMPARE(author->text(), QStringLiteral("Frank"));
        author->selectAll();
        QTest::keyClick(author, Qt::Key_Backspace);
        // An emptied field leaves the book with no author instead of an empty one. This happens on
        // the key press already, without Return or a change of focus.
        QVERIFY(!book->author());
        // Closing may delete the sheet or only hide it. The guarded pointer turns null in the
        // first case, so the wait below can accept both.
        QPointer<QDialog> guard(sheet);
        sheet->findChild<SubtleButton *>(QStringLiteral("detailGotItButton"))->click();
        QVERIFY(!book->onWishlist());
        QTRY_VERIFY(!guard || !guard->isVisible());
    }

    // The sheet edits in place: Return in a field only ends the editing, it never moves the book into the
    // library or out of its folder.
    void detailSheetReturnOnlyEndsEditing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("Title") << QStringLiteral("detailTitleField");
        QTest::newRow("Author") << QStringLiteral("detailAuthorField");
        QTest::newRow("Genre") << QStringLiteral("detailGenreField");
    }
    void detailSheetReturnOnlyEndsEditing()
    {
        QFETCH(QString, field);
        Book *book = wish("Dune", QStringLiteral("Gifts"));
        WishlistView view(m_fixture->environment());
        view.show();
        view.openDetail(*book);
        auto *sheet = view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet"));
        QVERIFY(sheet && sheet->isVisible());
        auto *edit = sheet->findChild<QLineEdit *>(field);
        QVERIFY(edit);
        // Counts how often editing ends: Return has to end it exactly once, even though the sheet
        // stays open.
        QSignalSpy finished(edit, &QLineEdit::editingFinished);
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(finished.size(), 1);
        QVERIFY(book->onWishlist());
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Gifts")));
        QVERIFY(sheet->isVisible());
        // QDialog clicks its default button on Return, and a push button in a dialog can become
        // the default by itself. Looking at each button also catches one that is added to the
        // sheet later.
        for (const QPushButton *button : sheet->findChildren<QPushButton *>())
            QVERIFY2(!button->isDefault(), qPrintable(button->text()));
    }

    // Neither field is invisible while empty.
    void detailSheetFieldsShowTheirPrompt()
    {
        Book *book = wish("Dune");
        WishlistView view(m_fixture->environment());
        view.show();
        view.openDetail(*book);
        auto *sheet = view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("detailAuthorField"))->placeholderText(),
                 QStringLiteral("Author"));
        QCOMPARE(sheet->findChild<QLineEdit *>(QStringLiteral("detailGenreField"))->placeholderText(),
                 QStringLiteral("Genre"));
    }

    void removeQuestionDefaultsToCancel()
    {
        Book *book = wish("Dune");
        WishlistView view(m_fixture->environment());
        view.show();
        view.askToRemove(*book);
        auto *box = view.findChild<QMessageBox *>(QStringLiteral("removeFromWishlistConfirmation"));
        QVERIFY(box && box->isVisible());
        QPointer<QMessageBox> guard(box);
        // The key goes to the box and not to a particular button, so the default button answers
        // it. The outcome shows that it is "Cancel": the book stays and nothing is recorded as
        // deleted.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_VERIFY(!guard || !guard->isVisible());
        settle();
        QCOMPARE(wishlist().size(), size_t(1));
        QVERIFY(m_fixture->context().fetch(FetchDescriptor<DeletedBook>{}).empty());
    }

    // The alert shows its heading in place of an empty message row; Return renames, as "Rename" confirms.
    void renameAlertHasAHeading()
    {
        Book *book = wish("Dune", QStringLiteral("Gifts"));
        WishlistView view(m_fixture->environment());
        view.show();
        view.askToRenameFolder(QStringLiteral("Gifts"));
        auto *dialog = view.findChild<QInputDialog *>(QStringLiteral("renameFolderDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->labelText(), QStringLiteral("Rename Folder"));
        auto *field = dialog->findChild<QLineEdit *>();
        QVERIFY(field);
        // The field starts out with the old name, so it is selected first; otherwise the typed
        // text would be added to "Gifts" instead of replacing it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Presents"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(book->wishlistFolder(), std::optional<QString>(QStringLiteral("Presents")));
    }

    // A selected book inside a folder is lit only behind its own row, not across the indent before it.
    void selectedRowInAFolderLeavesTheIndentClear()
    {
        Book *filed = wish("Dune", QStringLiteral("Gifts"));
        // A second, unselected book in the same folder serves as the reference: its row has the
        // same indent, so any difference there comes from the selection.
        Book *other = wish("Emma", QStringLiteral("Gifts"));
        WishlistView view(m_fixture->environment());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        QTreeWidget *list = view.list();
        list->setCurrentItem(view.itemForBook(*filed));
        QVERIFY(view.itemForBook(*filed)->isSelected());
        const QImage image = list->viewport()->grab().toImage();
        const QRect selected = list->visualItemRect(view.itemForBook(*filed));
        const QRect plain = list->visualItemRect(view.itemForBook(*other));
        // The picture is in device pixels but the rectangles are in logical ones, so positions are
        // scaled: with a ratio of 2, y = 30 is read at 60.
        const int dpr = int(image.devicePixelRatio());
        // The middle of the indent, clear of the row's own background on one side and of the
        // view's edge on the other.
        const int x = WishlistRowDelegate::folderIndent / 2;
        QCOMPARE(image.pixelColor(x * dpr, selected.center().y() * dpr),
                 image.pixelColor(x * dpr, plain.center().y() * dpr));
    }

    // Painted buttons and cells without a mouse: Return opens the book as a click does, and the menu key or
    // Shift+F10 opens its menu, which holds the action of every painted button.
    void rowsWorkFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("covers");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("entry"); // empty: the key opens the book

        const QString gotIt = QStringLiteral("Got It — Add to Library");
        const QString amazon = QStringLiteral("Find on Amazon");
        QTest::newRow("list, Return") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << QString();
        // Enter on the number pad is a key of its own and arrives with the keypad modifier, so it
        // gets its own row beside Return.
        QTest::newRow("list, Enter") << false << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QString();
        QTest::newRow("list, menu key, Got It") << false << int(Qt::Key_Menu) << int(Qt::NoModifier) << gotIt;
        QTest::newRow("list, Shift+F10, Find on Amazon")
            << false << int(Qt::Key_F10) << int(Qt::ShiftModifier) << amazon;
        QTest::newRow("covers, Return") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << QString();
        QTest::newRow("covers, menu key, Find on Amazon") << true << int(Qt::Key_Menu) << int(Qt::NoModifier) << amazon;
        QTest::newRow("covers, Shift+F10, Got It") << true << int(Qt::Key_F10) << int(Qt::ShiftModifier) << gotIt;
    }
    void rowsWorkFromTheKeyboard()
    {
        QFETCH(bool, covers);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, entry);
        LinkCatcher bookstore;
        // Has to be in place before any link is opened. It catches https links only and applies to
        // the whole process, hence the unset at the end.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &bookstore, "open");
        Book *book = wish("Dune", QStringLiteral("Gifts"));
        wish("Emma");
        WishlistView view(m_fixture->environment());
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (covers)
            view.viewModePicker()->setMode(BookViewMode::Covers);
        settle();

        // List and cover grid are both item views, so the same key steps below serve either one;
        // only choosing the current book differs.
        QAbstractItemView *rows = view.list();
        if (covers) {
            rows = view.coversArea()->findChild<QListView *>(QStringLiteral("wishlistFolderGrid"));
            QVERIFY(rows);
            // "Gifts" holds a single book, so the first cell of its grid is "Dune".
            rows->setCurrentIndex(rows->model()->index(0, 0));
        } else {
            view.list()->setCurrentItem(view.itemForBook(*book));
        }
        rows->setFocus();
        QTest::keyClick(rows, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (entry.isEmpty()) {
            auto *sheet = view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet"));
            QVERIFY(sheet);
            QCOMPARE(sheet->windowTitle(), QStringLiteral("Dune"));
        } else {
            // The menu has to be open after the key click has returned, so the view may not block
            // on it with exec().
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *chosen = action(menu, entry);
            QVERIFY(chosen);
            chosen->trigger();
            // Triggering an action from code doesn't close the popup, and one left open would take
            // the input of whatever comes next.
            menu->close();
            if (entry == QStringLiteral("Find on Amazon")) {
                // Looking for the book opens one link and leaves the wishlist as it was; only "Got
                // It" takes the book off it.
                QCOMPARE(bookstore.opened, QList<QUrl>{*WishlistRules::bookstoreSearchUrl(*book)});
                QVERIFY(book->onWishlist());
            } else {
                QVERIFY(!book->onWishlist());
            }
        }
        // The handler points to a local object, so it is taken off before that object goes out of
        // scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void rowsTellScreenReadersWhatTheyShow()
    {
        m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
        Book *dune = wish("Dune", QStringLiteral("Gifts"));
        dune->setAuthor(QStringLiteral("Frank Herbert"));
        Book *emma = wish("Emma");
        // Without an author the text has to be just "Emma", with no comma left hanging after the
        // title.
        emma->setAuthor(QString());
        WishlistView view(m_fixture->environment());
        settle();
        const QTreeWidgetItem *row = view.itemForBook(*dune);
        QCOMPARE(row->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("Dune, Frank Herbert"));
        QCOMPARE(row->data(0, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Buttons: Find on Amazon, Got It"));
        QCOMPARE(view.itemForBook(*emma)->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("Emma"));
        // The header's name and its hint stand in two columns, but are read out as one text.
        QCOMPARE(view.itemForFolder(QStringLiteral("Later"))->data(0, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Later (empty — drag books here)"));
        QCOMPARE(view.itemForFolder(QStringLiteral("Gifts"))->data(0, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Gifts"));

        // The cover cells have no buttons; the folder headers above them take the keyboard focus for their menu.
        view.viewModePicker()->setMode(BookViewMode::Covers);
        settle();
        // There can be a grid for each folder, and "Later" is listed first, so the one for "Gifts"
        // is picked by its accessible name and not by taking the first match.
        QListView *grid = nullptr;
        for (QListView *each : view.coversArea()->findChildren<QListView *>(QStringLiteral("wishlistFolderGrid")))
            if (each->accessibleName() == QStringLiteral("Gifts"))
                grid = each;
        QVERIFY(grid);
        QCOMPARE(grid->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Dune, Frank Herbert"));
        // The role has to hold no value at all; an empty text would not pass.
        QVERIFY(!grid->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).isValid());
        for (const QWidget *header : view.coversArea()->findChildren<QWidget *>(QStringLiteral("wishlistFolderHeader")))
            QVERIFY(header->focusPolicy() & Qt::TabFocus);
    }

    // A screen reader finds a row's painted buttons, a filed book's too, and presses them like clicks.
    void screenReaderPressesTheRowButtons()
    {
        LinkCatcher bookstore;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &bookstore, "open");
        m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
        Book *emma = wish("Emma");
        Book *dune = wish("Dune", QStringLiteral("Gifts"));
        WishlistView view(m_fixture->environment());
        view.resize(600, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();

        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.list());
        QVERIFY(list);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            names << list->child(i)->text(QAccessible::Name);
        // The tree is read as one flat list, so a book in a folder is a direct child that follows
        // its header: "Dune" is number 3, not a child of "Gifts". The button lookups below rely on
        // these numbers.
        QCOMPARE(names, (QStringList{"Emma", "Later (empty — drag books here)", "Gifts", "Dune"}));
        QCOMPARE(list->child(1)->childCount(), 0);
        // Looks for a painted button by name among the row's children and gives null if the row or
        // the button isn't there, which the checks after each call turn into a failure.
        auto button = [list](int row, const QString &name) -> QAccessibleInterface * {
            QAccessibleInterface *item = list->child(row);
            for (int i = 0; item && i < item->childCount(); ++i)
                if (item->child(i)->text(QAccessible::Name) == name)
                    return item->child(i);
            return nullptr;
        };
        QAccessibleInterface *find = button(0, QStringLiteral("Find on Amazon"));
        QVERIFY(find);
        QCOMPARE(find->role(), QAccessible::Button);
        // Both rectangles are in screen coordinates, so the button has to be reported where its
        // own row is.
        QVERIFY(list->child(0)->rect().contains(find->rect()));
        find->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(bookstore.opened, QList<QUrl>{*WishlistRules::bookstoreSearchUrl(*emma)});
        QVERIFY(emma->onWishlist());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

        QAccessibleInterface *gotIt = button(3, QStringLiteral("Got It"));
        QVERIFY(gotIt);
        gotIt->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!dune->onWishlist());
        QVERIFY(!dune->wishlistFolder());
        QVERIFY(!view.findChild<QDialog *>(QStringLiteral("wishlistDetailSheet")));
        settle();
        // "Gifts" goes along with its last book, as it was never in the stored order. "Emma" and
        // the empty "Later" remain.
        QCOMPARE(list->childCount(), 2);
    }

    // Makes pictures for a person to look at and compares nothing. Each style gives five files:
    // the list, the move menu, the sheet, the rename dialog and the remove question.
    void grabBothStyles()
    {
        const QString out = qEnvironmentVariable("QUILLORY_GRAB_DIR");
        if (out.isEmpty())
            QSKIP("Set QUILLORY_GRAB_DIR to look at the screen.");
        for (const QString &style : {QStringLiteral("stainedGlass"), QStringLiteral("classic")}) {
            // The style is set before the widgets are built, so they have it from their first
            // paint.
            m_fixture->preferences().setValue(Preferences::appearanceStyleKey, style);
            m_fixture->preferences().setValue("wishlistFolderOrder", QStringList{QStringLiteral("Later")});
            Book *dune = wish("Dune", QStringLiteral("Gifts"));
            dune->setAuthor(QStringLiteral("Frank Herbert"));
            wish("Emma");
            StainedGlassBackground backdrop(m_fixture->preferences());
            auto *layout = new QVBoxLayout(&backdrop);
            layout->setContentsMargins(0, 0, 0, 0);
            // The backdrop is the parent and deletes the view, so the view needs no owner of its
            // own here.
            auto *view = new WishlistView(m_fixture->environment(), &backdrop);
            layout->addWidget(view);
            StainedGlassBackground::clearScrollBackgrounds(view);
            backdrop.resize(640, 520);
            backdrop.show();
            QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
            settle();
            view->list()->setCurrentItem(view->itemForBook(*dune));
            // There is no condition to wait for before a grab, so each one gets a fixed 50 ms for
            // painting.
            QTest::qWait(50);
            QVERIFY(backdrop.grab().save(out + QStringLiteral("/wishlist-") + style + QStringLiteral(".png")));
            std::unique_ptr<QMenu> menu(view->bookMenu(*dune, nullptr));
            QMenu *move = action(menu.get(), QStringLiteral("Move to Folder"))->menu();
            move->popup(QPoint(0, 0));
            QTest::qWait(50);
            QVERIFY(move->grab().save(out + QStringLiteral("/wishlist-move-") + style + QStringLiteral(".png")));
            move->close();
            menu.reset();
            view->openDetail(*dune);
            auto *sheet = view->findChild<QDialog *>(QStringLiteral("wishlistDetailSheet"));
            // Emptied so that the picture shows the field's prompt.
            sheet->findChild<QLineEdit *>(QStringLiteral("detailAuthorField"))->clear();
            QTest::qWait(50);
            QVERIFY(sheet->grab().save(out + QStringLiteral("/wishlist-sheet-") + style + QStringLiteral(".png")));
            sheet->close();
            view->askToRenameFolder(QStringLiteral("Gifts"));
            auto *rename = view->findChild<QInputDialog *>(QStringLiteral("renameFolderDialog"));
            QTest::qWait(50);
            QVERIFY(rename->grab().save(out + QStringLiteral("/wishlist-rename-") + style + QStringLiteral(".png")));
            // Rejecting leaves the folder name as it is, so the next picture starts from the same
            // books.
            rename->reject();
            view->askToRemove(*dune);
            auto *box = view->findChild<QMessageBox *>(QStringLiteral("removeFromWishlistConfirmation"));
            QTest::qWait(50);
            QVERIFY(box->grab().save(out + QStringLiteral("/wishlist-remove-") + style + QStringLiteral(".png")));
            box->reject();
            cleanup();
            init();
        }
    }

private:
    // The query's change and the redraw it asks for each take a turn.
    static void settle()
    {
        // Delivers queued events only, not timers or input from the window system. A result that
        // depends on those needs a QTRY_ check or qWait() instead.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
    // Compares the complete label, dash and all, and returns the first match or null. A changed
    // label in a menu therefore has to be changed in these tests too.
    static QAction *action(QMenu *menu, const QString &text)
    {
        for (QAction *candidate : menu->actions())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    // Adds a book by way of the same rules class the tests take their expected values from. The
    // folder is set on the book only and not added to the stored order, so it exists just as long
    // as a book names it; without one the book is unfiled. The caller doesn't own the pointer.
    Book *wish(const char *title, std::optional<QString> folder = {})
    {
        Book *book = WishlistRules::addBook(m_fixture->context(), QString::fromUtf8(title));
        book->setWishlistFolder(folder);
        return book;
    }
    // Runs the query anew on each call, so a QTRY_ check around it sees the current state on every
    // try.
    std::vector<Book *> wishlist() const { return m_fixture->context().fetch(WishlistRules::wishlistBooks()); }

    // Replaced for every test, so a pointer to a book must not be kept from one test to the next.
    std::unique_ptr<ViewFixture> m_fixture;
};

// Supplies main() with the application object that widgets need. The include after it brings in
// the meta-object code, which is required because the Q_OBJECT classes are declared in a source
// file and not in a header.
QTEST_MAIN(TestWishlistView)
#include "tst_wishlistview.moc"
