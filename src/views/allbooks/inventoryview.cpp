/*
 * Builds the All Books screen and routes its input. One query feeds one model, which the list uses
 * directly, while the grid and the select list read it through proxies that supply their spoken
 * texts. Handlers change the query, the selection or the store, and refresh() then derives title,
 * buttons and current page from that state. It touches widgets from every builder, so they must
 * all have run before its first call. Deletions go through one question that does not block, and
 * the handlers waiting behind it or a menu recheck isDeleted(), since the book may be gone by
 * then.
 */
#include "views/allbooks/inventoryview.h"

#include "models/book.h"
#include "services/lending/lendingactions.h"
#include "store/modelcontext.h"
#include "store/recordlistmodel.h"
#include "views/allbooks/addbooksheet.h"
#include "views/allbooks/bookdetailview.h"
#include "views/allbooks/bookrowdelegate.h"
#include "views/allbooks/bookstatus.h"
#include "views/allbooks/inventoryquery.h"
#include "views/allbooks/inventoryrules.h"
#include "views/common/accessiblerows.h"
#include "views/common/bookgridcell.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/choicemenu.h"
#include "views/common/contentunavailableview.h"
#include "views/common/contextmenukey.h"
#include "views/common/coverimagecache.h"
#include "views/common/destructivequestion.h"
#include "views/common/emptystatecard.h"
#include "views/common/itemactivation.h"
#include "views/common/menubutton.h"
#include "views/common/navigationstack.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/spokentextproxy.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"
#include "views/lentout/checkoutsheet.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Rows draw the covers already decoded and ask for the rest off the main thread: each decode that
// arrives repaints the rows.
QListView *makeList(CoverImageCache &covers, QWidget *parent, const QString &name, const QString &accessibleName)
{
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setAccessibleName(accessibleName);
    // Lets the view measure one row and apply its size to all, which holds only while the delegate
    // gives every row the same size.
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, the viewport would get mouse moves only while a button is held down.
    list->setMouseTracking(true);
    StainedGlassBackground::clearScrollBackground(list);
    // The viewport is the receiver, so the connection ends with the list. update() has several
    // overloads, and qOverload<>() picks the one without arguments, which repaints everything
    // visible.
    QObject::connect(&covers, &CoverImageCache::thumbnailReady, list->viewport(), qOverload<>(&QWidget::update));
    return list;
}

} // namespace

InventoryView::InventoryView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_query(new InventoryQuery(environment.context, environment.preferences, this))
{
    setObjectName(QStringLiteral("inventoryView"));
    // The model asks for each role through bookData(), so the texts and colours are worked out
    // from the book on request and not stored in this view.
    m_model = new LiveQueryModel<Book>(
        *m_query, [this](const Book &book, int role) { return bookData(book, role); }, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar row: search, then the items of the current mode.
    layout->addLayout(buildToolbar());
    // Has to exist before the builders below run, because they pass it on as the parent of their
    // pages.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    buildEmptyStates();
    buildList();
    buildGrid();
    buildSelectPage();
    buildShortcuts();

    // All five pages stay in the stack from the start and refresh() only switches between them, so
    // changing the page rebuilds nothing.
    for (QWidget *page : {static_cast<QWidget *>(m_noBooks), static_cast<QWidget *>(m_noMatches),
                          static_cast<QWidget *>(m_list), static_cast<QWidget *>(m_grid), m_selectPage})
        m_pages->addWidget(page);

    // Comes after the builders because refresh() uses their widgets. The query already refreshed
    // itself in its constructor, before this connection existed, so the first state has to be
    // fetched by a direct call.
    connect(m_query, &LiveQueryBase::resultsChanged, this, &InventoryView::refresh);
    refresh();
}

InventoryView::~InventoryView() = default;

QHBoxLayout *InventoryView::buildToolbar()
{
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("inventorySearchField"));
    m_search->setPlaceholderText(InventoryRules::searchPrompt());
    m_search->setAccessibleName(InventoryRules::searchPrompt());
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(320);
    // Every edit goes straight to the query, which ignores a text equal to the current one. The
    // clear button arrives here as an empty text, which lifts the search.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) { m_query->setSearchText(text); });
    bar->addWidget(m_search, 1);
    bar->addStretch();

    m_picker = new ViewModePicker(m_environment.preferences, this);
    m_picker->setObjectName(QStringLiteral("inventoryViewModePicker"));
    m_picker->setAccessibleName(QStringLiteral("View mode"));
    // refresh() reads the mode back from the preferences and takes nothing from the signal, so the
    // picker must have stored the new mode by the time it emits.
    connect(m_picker, &ViewModePicker::modeChanged, this, &InventoryView::refresh);
    bar->addWidget(m_picker);

    m_sortButton = new QToolButton(this);
    m_sortButton->setObjectName(QStringLiteral("inventorySortFilterButton"));
    m_sortButton->setText(QStringLiteral("Sort & Filter"));
    m_sortButton->setToolTip(QStringLiteral("Sort & Filter"));
    m_sortButton->setAccessibleName(QStringLiteral("Sort & Filter"));
    m_sortButton->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal.decrease.circle")));
    m_sortButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_sortMenu = new QMenu(m_sortButton);
    m_sortMenu->setObjectName(QStringLiteral("inventorySortFilterMenu"));
    // Filled when it opens and not here, since the genres, locations and check marks depend on the
    // query at that moment.
    connect(m_sortMenu, &QMenu::aboutToShow, this, &InventoryView::buildSortMenu);
    MenuButton::attach(m_sortButton, m_sortMenu);
    bar->addWidget(m_sortButton);

    // The buttons of both modes sit side by side in the same row; refresh() shows one group and
    // hides the other.
    m_selectButton = new SubtleButton(QStringLiteral("Select"), SubtleButtonStyle{Theme::sapphire()}, this);
    m_selectButton->setObjectName(QStringLiteral("inventorySelectButton"));
    m_selectButton->setAccessibleName(QStringLiteral("Select"));
    connect(m_selectButton, &QPushButton::clicked, this, [this] { setSelecting(true); });
    bar->addWidget(m_selectButton);

    auto *add = new SubtleButton(QStringLiteral("Add Book"), SubtleButtonStyle{Theme::emerald()}, this);
    add->setSymbol(QStringLiteral("plus"));
    m_addButton = add;
    m_addButton->setObjectName(QStringLiteral("inventoryAddBookButton"));
    m_addButton->setAccessibleName(QStringLiteral("Add Book"));
    connect(m_addButton, &QPushButton::clicked, this, &InventoryView::openAddSheet);
    bar->addWidget(m_addButton);

    // Created without a text because refresh() writes the label and the accessible name together
    // with the current count.
    auto *deleteSelected = new SubtleButton(QString(), SubtleButtonStyle{Theme::ruby()}, this);
    deleteSelected->setDestructive(true);
    deleteSelected->setSymbol(QStringLiteral("trash"));
    m_deleteSelectedButton = deleteSelected;
    m_deleteSelectedButton->setObjectName(QStringLiteral("inventoryDeleteSelectedButton"));
    connect(m_deleteSelectedButton, &QPushButton::clicked, this, &InventoryView::confirmBulkDelete);
    bar->addWidget(m_deleteSelectedButton);

    m_doneButton = new SubtleButton(QStringLiteral("Done"), SubtleButtonStyle{Theme::sapphire(), true}, this);
    m_doneButton->setObjectName(QStringLiteral("inventoryDoneButton"));
    m_doneButton->setAccessibleName(QStringLiteral("Done"));
    connect(m_doneButton, &QPushButton::clicked, this, [this] { setSelecting(false); });
    bar->addWidget(m_doneButton);
    return bar;
}

void InventoryView::buildEmptyStates()
{
    // Two cards for two kinds of emptiness: nothing owned at all, or nothing left after search and
    // filters. InventoryRules::page() decides between them from the owned and the shown count.
    m_noBooks = new EmptyStateCard(
        m_environment.preferences,
        new ContentUnavailableView(
            QStringLiteral("books.vertical"), QStringLiteral("No Books Yet"),
            QStringLiteral("Go to Add Books to build your library from a photo, or add one manually here.")),
        m_pages);
    m_noBooks->setObjectName(QStringLiteral("inventoryNoBooks"));
    m_noMatches = new EmptyStateCard(m_environment.preferences,
                                     new ContentUnavailableView(QStringLiteral("line.3.horizontal.decrease.circle"),
                                                                QStringLiteral("No Matches"),
                                                                QStringLiteral("No books match the current search "
                                                                               "and filters.")),
                                     m_pages);
    m_noMatches->setObjectName(QStringLiteral("inventoryNoMatches"));
}

// The rows, with their painted Lend capsule.
void InventoryView::buildList()
{
    // The delegate gets a lookup instead of books, so a row is resolved to whatever book stands
    // there when it is asked for.
    const auto bookFor = [this](const QModelIndex &index) { return bookAt(index); };
    m_list = makeList(m_environment.covers, m_pages, QStringLiteral("inventoryList"), QStringLiteral("All Books"));
    auto *rowDelegate = new BookRowDelegate(m_environment.covers, bookFor, m_list);
    rowDelegate->setLendEnabled(true);
    m_list->setItemDelegate(rowDelegate);
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both filters are needed: key presses reach the list itself, while mouse releases go to its
    // viewport. eventFilter() tells the two apart by the watched object.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    ItemActivation::connect(m_list, this, [this](const QModelIndex &index) {
        const QRect row = m_list->visualRect(index);
        Book *book = bookAt(index);
        if (!book)
            return;
        // The Lend capsule takes its own clicks, hit-tested where the click was released; Return has no
        // click to test.
        if (InventoryRules::canLend(*book) && m_lastClickAt &&
            BookRowDelegate::lendButtonRect(row).contains(*m_lastClickAt)) {
            // Returns right after, so a click on the capsule does not open the book as well.
            CheckoutSheet::open(*book, m_environment, this);
            return;
        }
        openBook(*book);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showContextMenu(m_list, position); });
    // The capsule is painted; the keyboard reaches lending through the row's menu, a screen reader through
    // the row's button.
    ContextMenuKey::install(m_list);
    AccessibleRows::attach(m_list, [this](const QModelIndex &index) {
        // Built anew for each request, so the button's rectangle follows the row's present place.
        // Without a book or a free copy the list stays empty, matching a row that offers no
        // lending.
        QList<AccessibleRows::Button> buttons;
        if (Book *book = bookAt(index); book && book->freeCopies() >= 1)
            buttons.append({BookRowDelegate::lendButtonText(),
                            [this, book] { CheckoutSheet::open(*book, m_environment, this); },
                            BookRowDelegate::lendButtonRect(m_list->visualRect(index))});
        return buttons;
    });
}

void InventoryView::buildGrid()
{
    m_grid = new BookGridView(m_environment.preferences, m_environment.covers, m_pages);
    m_grid->setObjectName(QStringLiteral("inventoryGrid"));
    m_grid->setAccessibleName(QStringLiteral("All Books covers"));
    // The shared model speaks the wording of a list row, so the grid swaps in the text of a cover
    // cell. For other roles this lambda answers with an invalid variant.
    m_grid->setModel(new SpokenTextProxy(
        m_model,
        [this](const QModelIndex &source, int role) -> QVariant {
            Book *book = bookAt(source);
            if (!book || role != Qt::AccessibleTextRole)
                return {};
            return InventoryRules::gridSpokenText(*book);
        },
        m_grid));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid has no capsule to hit-test, so only the view itself is filtered, for the Delete and
    // Backspace keys.
    m_grid->installEventFilter(this);
    ScrollOffsetReporter::attach(m_grid, m_environment.scrollState);
    ItemActivation::connect(m_grid, this, [this](const QModelIndex &index) {
        if (Book *book = bookAt(index))
            openBook(*book);
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showContextMenu(m_grid, position); });
    ContextMenuKey::install(m_grid);
}

// The rows of the select mode, checked or not, under their hint.
void InventoryView::buildSelectPage()
{
    const auto bookFor = [this](const QModelIndex &index) { return bookAt(index); };
    m_selectPage = new QWidget(m_pages);
    m_selectPage->setObjectName(QStringLiteral("inventorySelectPage"));
    auto *selectLayout = new QVBoxLayout(m_selectPage);
    selectLayout->setContentsMargins(0, 0, 0, 0);
    selectLayout->setSpacing(0);
    auto *hint = TextLabel::make(InventoryRules::selectHint(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary,
                                 m_selectPage);
    hint->setObjectName(QStringLiteral("inventorySelectHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setContentsMargins(6, 6, 6, 6);
    selectLayout->addWidget(hint);
    m_selectList = makeList(m_environment.covers, m_selectPage, QStringLiteral("inventorySelectList"),
                            QStringLiteral("Books to select"));
    auto *selectDelegate = new BookRowDelegate(m_environment.covers, bookFor, m_selectList);
    // The check state is read from m_selection when the delegate asks for it and is not kept in
    // the model. A changed selection therefore needs the repaint at the end of refresh() to become
    // visible.
    selectDelegate->setCheckState([this](const Book &book) { return std::optional(m_selection.contains(book.id())); });
    m_selectList->setItemDelegate(selectDelegate);
    // Checking rows draw no Lend capsule; they say whether they are checked.
    m_selectList->setModel(new SpokenTextProxy(
        m_model,
        [this](const QModelIndex &source, int role) -> QVariant {
            if (role == Qt::AccessibleTextRole)
                return source.data(role);
            // Takes the place of the model's own description, which would name the Lend button
            // that these rows do not draw.
            if (role == Qt::AccessibleDescriptionRole) {
                if (const Book *book = m_model->itemAt(source.row()))
                    return InventoryRules::checkDescription(m_selection.contains(book->id()));
            }
            return {};
        },
        m_selectList));
    // The view's own selection is switched off because the checks live in m_selection, where a
    // book can stay checked while a filter hides it.
    m_selectList->setSelectionMode(QAbstractItemView::NoSelection);
    m_selectList->installEventFilter(this);
    connect(m_selectList, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (Book *book = bookAt(index))
            handleTap(*book);
    });
    selectLayout->addWidget(m_selectList, 1);
}

void InventoryView::buildShortcuts()
{
    // The platform's select-all, only while selecting.
    m_selectAll = new QShortcut(QKeySequence::SelectAll, this);
    // Reacts while the focus is in this view or one of its children. It starts disabled, and
    // refresh() switches it along with the select mode.
    m_selectAll->setContext(Qt::WidgetWithChildrenShortcut);
    m_selectAll->setEnabled(false);
    connect(m_selectAll, &QShortcut::activated, this, &InventoryView::selectAllFiltered);
}

QMessageBox *InventoryView::confirmation() const
{
    return m_confirmation;
}

QWidget *InventoryView::currentPage() const
{
    return m_pages->currentWidget();
}

Book *InventoryView::bookAt(const QModelIndex &index) const
{
    // Only the row of the index is used, so indexes from the grid's and the select list's proxies
    // work too, as long as those keep the rows in the model's order. An invalid index, such as a
    // click below the last row gives, yields null, which the callers test for.
    if (!index.isValid())
        return nullptr;
    return m_model->itemAt(index.row());
}

QVariant InventoryView::bookData(const Book &book, int role) const
{
    // One switch serves the list row and the cover cell. A missing value and an unknown role both
    // give an invalid variant, which Qt views read as "no data".
    switch (role) {
    case Qt::DisplayRole:
        return book.title();
    case Qt::AccessibleTextRole:
        return BookRowDelegate::visibleText(book);
    case Qt::AccessibleDescriptionRole:
        if (const std::optional<QString> description = InventoryRules::rowDescription(book))
            return *description;
        return {};
    case BookGridCell::CoverDataRole:
        // The bytes are fetched only for a book that reports having some, and the result is still
        // tested because it is optional in its own right.
        if (book.hasCoverImageData()) {
            if (std::optional<QByteArray> bytes = book.coverImageData())
                return *bytes;
        }
        return {};
    case BookGridCell::SubtitleRole:
        return book.author() ? QVariant(*book.author()) : QVariant();
    case BookGridCell::StatusTextRole:
        return BookStatus::grid(book).text;
    // The status is worked out again for the colour, so text and colour each reflect the loans at
    // the time they are asked for.
    case BookGridCell::StatusColorRole:
        return BookRowDelegate::toneColor(BookStatus::grid(book).tone, palette());
    default:
        return {};
    }
}

// The ids come in the order on screen, which InventorySelection::tap() relies on to fill a range
// between two clicks.
std::vector<QUuid> InventoryView::shownIDs() const
{
    std::vector<QUuid> ids;
    ids.reserve(size_t(m_query->size()));
    for (qsizetype i = 0; i < m_query->size(); ++i)
        ids.push_back(m_query->at(i)->id());
    return ids;
}

// Copies the present state into the widgets and can be called at any time after construction. It
// must not change the query itself, because resultsChanged leads back here.
void InventoryView::refresh()
{
    const qsizetype owned = m_query->ownedCount();
    setWindowTitle(InventoryRules::navigationTitle(owned));
    m_picker->setVisible(!m_selecting);
    m_sortButton->setVisible(!m_selecting);
    m_selectButton->setVisible(!m_selecting);
    // Greyed out with no owned books; setSelecting() repeats the condition for calls that do not
    // come from the button.
    m_selectButton->setEnabled(InventoryRules::canSelect(owned));
    m_addButton->setVisible(!m_selecting);
    m_deleteSelectedButton->setVisible(m_selecting);
    m_doneButton->setVisible(m_selecting);
    // Counts every checked book, including those a filter hides at the moment, because the
    // deletion covers them as well.
    const QString deleteText = InventoryRules::deleteSelectedText(m_selection.count());
    m_deleteSelectedButton->setText(deleteText);
    m_deleteSelectedButton->setAccessibleName(deleteText);
    m_deleteSelectedButton->setEnabled(InventoryRules::canDeleteSelected(m_selection.count()));
    m_selectAll->setEnabled(m_selecting);

    // The owned count is taken before the filters and the query's size after them, which is how
    // the two kinds of emptiness are told apart: 12 owned and 0 shown gives NoMatches outside
    // select mode, 0 owned gives NoBooks.
    switch (InventoryRules::page(owned, m_query->size(), m_selecting,
                                 BookViewModeCases::current(m_environment.preferences))) {
    case InventoryRules::Page::NoBooks:
        m_pages->setCurrentWidget(m_noBooks);
        break;
    case InventoryRules::Page::NoMatches:
        m_pages->setCurrentWidget(m_noMatches);
        break;
    case InventoryRules::Page::List:
        m_pages->setCurrentWidget(m_list);
        break;
    case InventoryRules::Page::Grid:
        m_pages->setCurrentWidget(m_grid);
        break;
    case InventoryRules::Page::Select:
        m_pages->setCurrentWidget(m_selectPage);
        break;
    }
    // Check marks are not model data, so a tap announces no change to the view and the rows have
    // to be repainted by hand.
    m_selectList->viewport()->update();
}

void InventoryView::setSelecting(bool selecting)
{
    // Refuses only to enter the mode without a book to select; leaving it is possible at any time,
    // even after the last book is gone.
    if (selecting && m_query->ownedCount() == 0)
        return;
    m_selecting = selecting;
    // Entering clears the anchor; Done also empties the selection.
    m_selection.clearAnchor();
    if (!selecting)
        m_selection.clearSelection();
    refresh();
}

void InventoryView::handleTap(Book &book)
{
    // The clicked() signal carries no modifiers, so the keyboard is asked for its state right now.
    // The overload taking the flag does the actual work without looking at the keyboard.
    handleTap(book, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
}

void InventoryView::handleTap(Book &book, bool shift)
{
    // The shown ids are gathered anew for every tap, since the search, a filter or the sort may
    // have changed since the last one and a range has to follow what is on screen.
    m_selection.tap(book.id(), shift, shownIDs());
    refresh();
}

void InventoryView::selectAllFiltered()
{
    // The shortcut is disabled outside select mode, but a direct call would otherwise check books
    // while no check marks are shown.
    if (!m_selecting)
        return;
    m_selection.selectAll(shownIDs());
    refresh();
}

void InventoryView::askToDelete(const QString &title, const QString &message, const QString &deleteText,
                                std::function<void()> onDelete)
{
    // A new question replaces the one before it. deleteLater() waits for the event loop, so the
    // old box may still be finishing an event of its own when this runs.
    if (m_confirmation)
        m_confirmation->deleteLater();
    const DestructiveQuestion question =
        DestructiveQuestion::make(this, QStringLiteral("inventoryDeleteConfirmation"), title, message, deleteText,
                                  QStringLiteral("deleteButton"));
    // Tied to the delete button alone, so cancelling or closing the box runs nothing. With this as
    // the context, the callback is also dropped if the view goes first.
    connect(question.action, &QPushButton::clicked, this, std::move(onDelete));
    m_confirmation = question.box;
    // open() returns at once and the answer comes later, so onDelete may not refer to local
    // variables of the function that asked.
    question.box->open();
}

void InventoryView::confirmDelete(Book &book)
{
    // Captured as a pointer because the question outlasts this call. The book can be deleted
    // elsewhere before the answer, which the isDeleted() test catches; it needs the record object
    // to remain in place that long.
    Book *target = &book;
    askToDelete(InventoryRules::singleDeleteTitle(book), InventoryRules::singleDeleteMessage(),
                InventoryRules::singleDeleteButtonText(), [this, target] {
                    if (!target->isDeleted())
                        m_environment.lending.deleteBook(*target);
                });
}

void InventoryView::confirmBulkDelete()
{
    const qsizetype count = m_selection.count();
    // The button is disabled when nothing is checked, but the Delete key in the select list
    // arrives here too.
    if (count == 0)
        return;
    // Only the count is fixed now, for the wording; deleteSelectedBooks() looks up the books
    // themselves once the answer is given.
    askToDelete(InventoryRules::bulkDeleteTitle(count), InventoryRules::bulkDeleteMessage(),
                InventoryRules::bulkDeleteButtonText(count), [this] { deleteSelectedBooks(); });
}

void InventoryView::deleteSelectedBooks()
{
    // Every checked owned book, hidden ones included, in title order.
    std::vector<Book *> owned;
    // Fetched from the store and not from m_query, whose records leave out checked books that the
    // search or a filter hides.
    for (Book *book : m_environment.context.fetch<Book>({[](const Book &b) { return !b.onWishlist(); }, {}, {}}))
        owned.push_back(book);
    std::stable_sort(owned.begin(), owned.end(),
                     [](const Book *a, const Book *b) { return a->title().localeAwareCompare(b->title()) < 0; });
    // Runs over a vector of its own, so the query can refresh after a deletion without disturbing
    // the loop.
    for (Book *book : owned) {
        if (m_selection.contains(book->id()) && !book->isDeleted())
            m_environment.lending.deleteBook(*book);
    }
    // Sets the state directly and refreshes once. The anchor can stay as it is, because
    // setSelecting() clears it the next time the mode is entered.
    m_selection.clearSelection();
    m_selecting = false;
    refresh();
}

void InventoryView::openBook(Book &book)
{
    // The detail view is created only when there is a stack to take it; outside of one, the call
    // does nothing.
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(new BookDetailView(m_environment, book));
}

void InventoryView::openAddSheet()
{
    auto *sheet = new AddBookSheet(m_environment, this);
    // open() does not block, so the sheet lives on the heap and deletes itself when it is closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Only builds the menu; showing it and disposing of it are up to the caller, as showContextMenu()
// does. The handlers run later, so they hold the book by pointer and check that it was not deleted
// while the menu was open.
QMenu *InventoryView::bookMenu(Book &book, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("inventoryBookMenu"));
    // Without a free copy the entry is left out altogether, not shown disabled.
    if (InventoryRules::canLend(book)) {
        QAction *lend = menu->addAction(InventoryRules::lendMenuText());
        lend->setObjectName(QStringLiteral("lendBookAction"));
        Book *lent = &book;
        connect(lend, &QAction::triggered, this, [this, lent] {
            if (!lent->isDeleted())
                CheckoutSheet::open(*lent, m_environment, this);
        });
    }
    Book *target = &book;
    QAction *remove = menu->addAction(InventoryRules::deleteMenuText(book));
    remove->setObjectName(QStringLiteral("deleteBookAction"));
    connect(remove, &QAction::triggered, this, [this, target] {
        // Leads to the question and not to the deletion, so the menu gives no way around the
        // confirmation.
        if (!target->isDeleted())
            confirmDelete(*target);
    });
    return menu;
}

void InventoryView::showContextMenu(QListView *view, const QPoint &position)
{
    // Scroll areas report the position in viewport coordinates, which is what indexAt() expects
    // and why the viewport, not the view, maps it to the screen below. Over empty space there is
    // no book and so no menu.
    Book *book = bookAt(view->indexAt(position));
    if (!book)
        return;
    QMenu *menu = bookMenu(*book, this);
    // popup() returns immediately, so the menu cannot be deleted here and has to go by itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(position));
}

// Runs before the watched widget handles the event, so the release position is stored by the time
// the list reports the activation that follows. Mouse releases are only noted and passed on; a key
// press is swallowed only when it leads to a deletion request.
bool InventoryView::eventFilter(QObject *watched, QEvent *event)
{
    // A row's painted capsule is hit-tested where the click happened, which the view's clicked() does not say.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_lastClickAt = static_cast<QMouseEvent *>(event)->position().toPoint();
    // Forgets the last click, or Return pressed after an earlier click on the capsule would open
    // the lending sheet again instead of the book.
    if (watched == m_list && event->type() == QEvent::KeyPress)
        m_lastClickAt.reset();
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            if (watched == m_selectList) {
                // The key counts as handled even when nothing is checked and no question appears.
                confirmBulkDelete();
                return true;
            }
            if (watched == m_list || watched == m_grid) {
                // The cast holds because the list and the grid are both QListViews. With no
                // current row there is no book, and the key travels on to the view.
                if (Book *book = bookAt(static_cast<QListView *>(watched)->currentIndex())) {
                    confirmDelete(*book);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InventoryView::buildSortMenu()
{
    // The menu is rebuilt for every opening; without clearing it first, the sections would pile
    // up.
    m_sortMenu->clear();
    QMenu &menu = *m_sortMenu;
    QActionGroup *sorts = ChoiceMenu::addSection(menu, QStringLiteral("Sort by"));
    // The check mark comes from sortOrder(), which reads the preference, so a sort remembered from
    // before is marked as soon as the menu first opens.
    for (BookSort sort : BookSortCases::all)
        ChoiceMenu::addChoice(menu, sorts, BookSortCases::rawValue(sort), m_query->sortOrder() == sort,
                              [this, sort] { m_query->setSortOrder(sort); });
    QActionGroup *shows = ChoiceMenu::addSection(menu, QStringLiteral("Show"));
    for (AvailabilityFilter filter : AvailabilityFilterCases::all)
        ChoiceMenu::addChoice(menu, shows, AvailabilityFilterCases::rawValue(filter), m_query->availability() == filter,
                              [this, filter] { m_query->setAvailability(filter); });
    // Left out entirely, "All Genres" included, when no owned book has a genre.
    if (const QStringList genres = m_query->genres(); !genres.isEmpty()) {
        QActionGroup *group = ChoiceMenu::addSection(menu, QStringLiteral("Genre"));
        ChoiceMenu::addChoice(menu, group, QStringLiteral("All Genres"), !m_query->selectedGenre(),
                              [this] { m_query->setSelectedGenre(std::nullopt); });
        // An unset selection equals none of the genres, so only "All Genres" is marked then. The
        // genre is captured by copy because the list ends with this block while the menu entry
        // stays until the next clear().
        for (const QString &genre : genres)
            ChoiceMenu::addChoice(menu, group, genre, m_query->selectedGenre() == genre,
                                  [this, genre] { m_query->setSelectedGenre(genre); });
    }
    // The entries come from effectiveLocation(), the same value the filter compares, so each one
    // listed matches at least one owned book.
    if (const QStringList locations = m_query->locations(); !locations.isEmpty()) {
        QActionGroup *group = ChoiceMenu::addSection(menu, QStringLiteral("Location"));
        ChoiceMenu::addChoice(menu, group, QStringLiteral("All Locations"), !m_query->selectedLocation(),
                              [this] { m_query->setSelectedLocation(std::nullopt); });
        for (const QString &location : locations)
            ChoiceMenu::addChoice(menu, group, location, m_query->selectedLocation() == location,
                                  [this, location] { m_query->setSelectedLocation(location); });
    }
}

} // namespace tomekeeper
