/*
 * Shows the borrowed records as cards or covers, with a placeholder when there are none and a
 * separate card when nothing matches. Changes in the query, the search text, the shared loans and
 * two preferences lead to refresh(), which splits the records into sections, refills the three row
 * models and picks the page. Buttons, keys, menus and assistive requests meet in returnBook(),
 * requestDelete() and openDetails(), so the rules for shared loans hold whichever way a request
 * comes. A return that may be taken back is held in m_undo, which drives the banner below the
 * pages.
 */
#include "views/borrowed/borrowedfromothersview.h"

#include "models/borrowedbook.h"
#include "models/daycalendar.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/sharedloan.h"
#include "services/cloud/sharedloanstore.h"
#include "services/imports/libraryimportservice.h"
#include "store/modelcontext.h"
#include "views/borrowed/addborrowedbooksheet.h"
#include "views/borrowed/borrowedbookdetailsheet.h"
#include "views/borrowed/borrowedcarddelegate.h"
#include "views/borrowed/borrowedlistrules.h"
#include "views/borrowed/borrowedloanactionpolicy.h"
#include "views/borrowed/borrowedrowsmodel.h"
#include "views/common/accessiblerows.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/contentunavailableview.h"
#include "views/common/contextmenukey.h"
#include "views/common/destructivequestion.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/loanbadges.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/sharedloanscreen.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tomekeeper {

namespace {
// Sets an order but no filter, so returned records come along too. refresh() depends on that to
// tell "nothing recorded at all" from "nothing to show right now".
FetchDescriptor<BorrowedBook> everyBorrowedBook()
{
    FetchDescriptor<BorrowedBook> descriptor;
    // Oldest loan first: a book borrowed on the 3rd comes before one borrowed on the 5th. The
    // comparison must stay strict, because sorting needs two equal dates to compare false both
    // ways.
    descriptor.lessThan = [](const BorrowedBook &a, const BorrowedBook &b) {
        return a.dateBorrowed() < b.dateBorrowed();
    };
    return descriptor;
}

// The list of cards: cards flow side by side in as many columns as fit, each section under its heading.
class CardList : public QListView {
public:
    // A subclass is needed because setViewportMargins() is protected in Qt's scroll areas.
    CardList()
    {
        setViewMode(QListView::ListMode);
        // Left-to-right flow with wrapping turns the list into rows of cards, and the Adjust mode
        // lays them out again on every resize, so the number of columns follows the width of the
        // window.
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        setViewportMargins(BorrowedCardDelegate::sideMargin, 0, BorrowedCardDelegate::sideMargin, 0);
    }
};

// The colour and pixel density are read from the parent once, at the time of the call, and are
// fixed in the pixmap from then on.
QLabel *symbolLabel(const QString &symbol, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(
        Symbols::pixmap(symbol, 16, parent->palette().color(QPalette::PlaceholderText), parent->devicePixelRatioF()));
    return label;
}
} // namespace

// Builds every page, model and view up front and fills them at the very end. The order matters:
// refresh() touches the models, both grids, the no-results card and the banner without checking
// for null, so all of them must exist before it first runs.
BorrowedFromOthersView::BorrowedFromOthersView(const ViewEnvironment &environment, std::function<void()> openProfile,
                                               QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_openProfile(std::move(openProfile))
    , m_books(environment.context, everyBorrowedBook())
    , m_undo(undoLifetime)
{
    setObjectName(QStringLiteral("borrowedFromOthersView"));
    SharedLoanScreen::attach(*this, environment, QStringLiteral("Borrowed by Me"));
    // Badges, due lines and return buttons follow the cached shared loans.
    connect(&environment.sharedLoanStore, &SharedLoanStore::changed, this, [this] { refresh(); });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    // Nothing recorded at all: the placeholder alone, without the search bar.
    auto *nothing = new ContentUnavailableView(
        QStringLiteral("arrow.uturn.left.circle"), QStringLiteral("Nothing Borrowed"),
        QStringLiteral("When someone lends <i>you</i> a book, add it here so you remember to give it back."));
    auto *nothingCard = new EmptyStateCard(environment.preferences, nothing);
    nothingCard->setObjectName(QStringLiteral("borrowedNothingBorrowed"));
    // Added first and therefore page 0, the index refresh() switches to when there are no records.
    m_pages->addWidget(nothingCard);

    m_contentPage = new QWidget;
    auto *content = new QVBoxLayout(m_contentPage);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    m_pages->addWidget(m_contentPage);

    auto *searchCard = new GlassCard(environment.preferences, 12);
    auto *searchRow = new QHBoxLayout(searchCard);
    searchRow->setContentsMargins(10, 10, 10, 10);
    searchRow->setSpacing(8);
    searchRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), searchCard));
    m_searchField = new QLineEdit(searchCard);
    m_searchField->setObjectName(QStringLiteral("borrowedSearchField"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(QStringLiteral("Search borrowed books or who they're from"));
    m_searchField->setAccessibleName(QStringLiteral("Search borrowed books or who they're from"));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new QToolButton(searchCard);
    m_clearSearch->setObjectName(QStringLiteral("borrowedClearSearch"));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill")));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    // Hidden while the field is empty; refresh() shows it as soon as there is text.
    m_clearSearch->setVisible(false);
    searchRow->addWidget(m_clearSearch);
    auto *searchPadding = new QVBoxLayout;
    searchPadding->setContentsMargins(16, 16, 16, 16);
    searchPadding->addWidget(searchCard);
    content->addLayout(searchPadding);
    // textChanged also fires for changes made in code, so typing, the clear button and
    // setSearchText() all filter the list by this one route.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_clearSearch, &QToolButton::clicked, m_searchField, &QLineEdit::clear);

    m_results = new QStackedWidget(m_contentPage);
    content->addWidget(m_results, 1);
    m_noResults = new ContentUnavailableView(QStringLiteral("magnifyingglass"), QStringLiteral("No Matches"),
                                             QStringLiteral("No borrowed books match your search."));
    m_noResultsCard = new EmptyStateCard(environment.preferences, m_noResults);
    m_noResultsCard->setObjectName(QStringLiteral("borrowedNoResults"));
    // Remembers which symbol the card was built with. refresh() compares it with the symbol it
    // needs and builds a new card only when the two differ.
    m_noResultsCard->setProperty("symbol", QStringLiteral("magnifyingglass"));
    m_results->addWidget(m_noResultsCard);

    // Looks the loan up at each call instead of keeping a copy, so the models see what the store
    // holds at that moment.
    const auto loanOf = [this](const BorrowedBook &book) { return sharedLoan(book); };
    // The list has one model for both sections, filled through setSections(). The covers page has
    // a grid for each section, so each grid gets a model of its own, filled through setBooks().
    m_listModel = new BorrowedRowsModel(true, loanOf, this);
    m_gridModel = new BorrowedRowsModel(false, loanOf, this);
    m_returnedGridModel = new BorrowedRowsModel(false, loanOf, this);
    const auto marking = [this](const BorrowedBook &book) { return markingReturned(book); };
    for (BorrowedRowsModel *model : {m_listModel, m_gridModel, m_returnedGridModel})
        model->setMarking(marking);

    m_list = new CardList;
    m_list->setObjectName(QStringLiteral("borrowedList"));
    m_list->setAccessibleName(QStringLiteral("Borrowed books"));
    m_list->setModel(m_listModel);
    // Headings and cards differ in height (34 against 158), so the view may not take the size of
    // one row for all of them.
    m_list->setUniformItemSizes(false);
    // Nothing is ever selected, but the current index still moves with the arrow keys.
    // eventFilter() and refresh() work from that index, not from a selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // A permanent scroll bar keeps the viewport's width, and so the number of columns, from
    // changing when the list grows past the visible height.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, Qt sends mouse moves only while a button is held, so hovering over a card
    // would go unnoticed.
    m_list->setMouseTracking(true);
    auto *cards = new BorrowedCardDelegate(
        environment.preferences, environment.covers, [this](const BorrowedBook &book) { return returnEnabled(book); },
        marking, m_list);
    // The view does not take ownership of its delegate; the delegate is freed because m_list was
    // given as its parent.
    m_list->setItemDelegate(cards);
    connect(cards, &BorrowedCardDelegate::detailsRequested, this, &BorrowedFromOthersView::openDetails);
    connect(cards, &BorrowedCardDelegate::returnRequested, this, &BorrowedFromOthersView::returnBook);
    connect(cards, &BorrowedCardDelegate::deleteRequested, this, &BorrowedFromOthersView::requestDelete);
    // The card's buttons are painted, not real widgets, so assistive technology is told about them
    // here. The list is built from the row's current state, and a row without a record gets no
    // buttons.
    AccessibleRows::attach(m_list, [this](const QModelIndex &index) {
        QList<AccessibleRows::Button> buttons;
        BorrowedBook *book = m_listModel->bookAt(index.row());
        if (!book)
            return buttons;
        const QRect row = m_list->visualRect(index);
        // The badges read on their own, before the buttons, as they are painted.
        if (const std::optional<SharedLoan> shared = sharedLoan(*book); shared && book->cloudLoanID())
            buttons.append(LoanBadge::pairAccessibleElements(shared->status, {}));
        for (BorrowedListRules::RowAction action : BorrowedListRules::rowActions(*book)) {
            // Delete is enabled whenever it is listed, while a return button also has to pass
            // returnEnabled(). The rectangles come from the delegate's own geometry functions, so
            // a change to the card's layout there carries over to here.
            const bool returning = action == BorrowedListRules::RowAction::Return;
            buttons.append(
                {BorrowedListRules::actionText(action),
                 [this, book, returning] { returning ? returnBook(book) : requestDelete(book); },
                 returning ? BorrowedCardDelegate::returnButtonRect(row) : BorrowedCardDelegate::deleteButtonRect(row),
                 !returning || returnEnabled(*book)});
            if (returning && markingReturned(*book)) {
                // The indicator has an empty action because there is nothing to press; its role
                // announces it as an animation rather than a button.
                AccessibleRows::Button progress{
                    BorrowedListRules::markingReturnedLabel(), {}, BorrowedCardDelegate::progressRect(row)};
                progress.role = QAccessible::Animation;
                buttons.append(progress);
            }
        }
        return buttons;
    });
    StainedGlassBackground::clearScrollBackground(m_list);
    ScrollOffsetReporter::attach(m_list, environment.scrollState);
    m_results->addWidget(m_list);

    m_results->addWidget(buildCovers());
    watchKeys(m_list);

    // The banner sits below m_pages in the outer layout, not inside a page, so it stays in view
    // when the page changes.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("borrowedUndoBanner"));
    m_banner->setAutoFillBackground(true);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 10, 10, 10);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(QStringLiteral("borrowedUndoText"));
    bannerRow->addWidget(m_bannerText, 1);
    m_bannerUndo =
        new SubtleButton(QStringLiteral("Undo"), SubtleButtonStyle{Theme::sapphire(), false, false}, m_banner);
    m_bannerUndo->setObjectName(QStringLiteral("borrowedUndoButton"));
    m_bannerUndo->setAccessibleName(QStringLiteral("Undo"));
    bannerRow->addWidget(m_bannerUndo);
    connect(m_bannerUndo, &QPushButton::clicked, this, &BorrowedFromOthersView::undoReturn);
    m_banner->setVisible(false);
    outer->addWidget(m_banner);
    // The banner follows whatever m_undo holds. Code that starts or ends an undo changes m_undo
    // and leaves the widgets to updateBanner().
    connect(&m_undo, &UndoBanner::changed, this, &BorrowedFromOthersView::updateBanner);

    buildToolbar();

    connect(&m_books, &LiveQueryBase::resultsChanged, this, [this] { refresh(); });
    // Other preference keys are ignored, so unrelated settings do not refill the models. The
    // connection is made after buildToolbar(), because updateReturnedToggle() needs the action
    // created there.
    connect(&environment.preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::showReturnedBorrowedBooksKey) ||
            key == QLatin1String(Preferences::bookViewModeKey)) {
            updateReturnedToggle();
            refresh();
        }
    });
    refresh();
}

BorrowedFromOthersView::~BorrowedFromOthersView() = default;

// The actions are added to this widget itself, and the order of the addAction() calls is their
// order in the widget's action list.
void BorrowedFromOthersView::buildToolbar()
{
    // The signed-in sync status and Refresh, attached in the constructor, go ahead of these.
    auto *pickerAction = new QWidgetAction(this);
    auto *picker = new ViewModePicker(m_environment.preferences);
    picker->setObjectName(QStringLiteral("borrowedViewModePicker"));
    pickerAction->setDefaultWidget(picker);
    addAction(pickerAction);

    m_returnedToggle = new QAction(QStringLiteral("Show returned borrowed books"), this);
    m_returnedToggle->setObjectName(QStringLiteral("borrowedReturnedToggle"));
    // Flips the stored preference, not the action's own state. The change signal then leads to
    // updateReturnedToggle() and refresh(), so a click and a change made elsewhere take the same
    // path.
    connect(m_returnedToggle, &QAction::triggered, this, [this] {
        Preferences &preferences = m_environment.preferences;
        preferences.setValue(Preferences::showReturnedBorrowedBooksKey, !preferences.showReturnedBorrowedBooks());
    });
    addAction(m_returnedToggle);
    updateReturnedToggle();

    m_addAction = new QAction(QStringLiteral("Add a Borrowed Book"), this);
    m_addAction->setObjectName(QStringLiteral("borrowedAddAction"));
    StainedGlassTopBar::setSymbol(m_addAction, QStringLiteral("plus"));
    connect(m_addAction, &QAction::triggered, this, &BorrowedFromOthersView::openAddSheet);
    addAction(m_addAction);
}

// Puts both sections on one scrolling page, each a heading above its grid. m_coversArea must be
// assigned before makeGrid() runs, because each grid is handed that area, and both grid models
// must already exist.
QWidget *BorrowedFromOthersView::buildCovers()
{
    m_coversArea = new QScrollArea;
    m_coversArea->setObjectName(QStringLiteral("borrowedCovers"));
    m_coversArea->setWidgetResizable(true);
    m_coversArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_coversArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("borrowedCoversContent"));
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    const QString stillHave = QStringLiteral("Still Have");
    m_currentHeading = TextLabel::make(stillHave, Theme::TextStyle::Headline, TextLabel::Tone::Primary, content);
    m_currentHeading->setObjectName(QStringLiteral("borrowedStillHaveHeading"));
    stack->addWidget(m_currentHeading);
    m_grid = makeGrid(m_gridModel, QStringLiteral("borrowedGrid"), stillHave);
    stack->addWidget(m_grid);

    const QString returned = QStringLiteral("Returned");
    m_returnedHeading = TextLabel::make(returned, Theme::TextStyle::Headline, TextLabel::Tone::Primary, content);
    m_returnedHeading->setObjectName(QStringLiteral("borrowedReturnedHeading"));
    stack->addWidget(m_returnedHeading);
    m_returnedGrid = makeGrid(m_returnedGridModel, QStringLiteral("borrowedReturnedGrid"), returned);
    stack->addWidget(m_returnedGrid);
    // Takes up the spare height, so a short page keeps its sections at the top instead of
    // spreading them out.
    stack->addStretch();

    m_coversArea->setWidget(content);
    StainedGlassBackground::clearScrollBackground(m_coversArea);
    ScrollOffsetReporter::attach(m_coversArea, m_environment.scrollState);
    return m_coversArea;
}

BookGridView *BorrowedFromOthersView::makeGrid(BorrowedRowsModel *model, const QString &objectName,
                                               const QString &accessibleName)
{
    auto *grid = new BookGridView(m_environment.preferences, m_environment.covers);
    grid->setObjectName(objectName);
    grid->setAccessibleName(accessibleName);
    // The page scrolls, not the grid.
    grid->showEveryCell(m_coversArea);
    grid->setModel(model);
    StainedGlassBackground::clearScrollBackground(grid);
    // One click opens the details, as there are no buttons on a cover. openDetails() ignores null,
    // so a row without a record does nothing.
    connect(grid, &QListView::clicked, this,
            [this, model](const QModelIndex &index) { openDetails(model->bookAt(index.row())); });
    watchKeys(grid);
    return grid;
}

// Both objects are watched because Qt delivers key presses to the view but mouse events, including
// the right click, to its viewport.
void BorrowedFromOthersView::watchKeys(QAbstractItemView *view)
{
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

// Returning true stops an event here; false lets the view handle it as usual. Events from objects
// other than the three views and their viewports go to the base class.
bool BorrowedFromOthersView::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *view = nullptr;
    // The null check covers events that arrive while the constructor has not yet assigned all
    // three views.
    for (QAbstractItemView *candidate :
         {static_cast<QAbstractItemView *>(m_list), static_cast<QAbstractItemView *>(m_grid),
          static_cast<QAbstractItemView *>(m_returnedGrid)})
        if (candidate && (watched == candidate || watched == candidate->viewport()))
            view = candidate;
    if (!view)
        return QWidget::eventFilter(watched, event);
    // The cast holds because the three watched views are given no other kind of model; a view with
    // a different model must not be added to the loop above.
    const auto *model = static_cast<const BorrowedRowsModel *>(view->model());
    const bool cards = view == m_list;
    const auto menuPositionOf = [view](const QModelIndex &index) {
        return view->viewport()->mapToGlobal(view->visualRect(index).center());
    };

    if (event->type() == QEvent::ContextMenu) {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        // A request from the keyboard has no useful pointer position, so the menu opens at the
        // centre of the current row.
        if (request->reason() == QContextMenuEvent::Keyboard) {
            if (BorrowedBook *book = model->bookAt(view->currentIndex().row()))
                showRowMenu(book, cards, menuPositionOf(view->currentIndex()));
        } else if (!cards) {
            // Cards have no menu for the mouse: their buttons are in plain sight.
            const QModelIndex index = view->indexAt(view->viewport()->mapFromGlobal(request->globalPos()));
            // Off every cover, indexAt() gives an invalid index with row -1, so bookAt() must
            // answer that with null. No menu opens then, but the event is still consumed below.
            if (BorrowedBook *book = model->bookAt(index.row()))
                showRowMenu(book, false, request->globalPos());
        }
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const QModelIndex current = view->currentIndex();
    BorrowedBook *book = model->bookAt(current.row());
    // Without a current record there is nothing to act on, so the key goes on to the view, which
    // can still use the arrows to reach a row.
    if (!book)
        return false;
    // Enter on the number pad carries the keypad modifier. Were it not masked out, the test for no
    // modifiers below would turn that key away.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Tested before the modifier check, which would reject a menu shortcut that is a combination
    // of keys.
    if (ContextMenuKey::matches(*key)) {
        showRowMenu(book, cards, menuPositionOf(current));
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        openDetails(book);
        return true;
    }
    // requestDelete() refuses linked records as well, but testing here leaves the key unconsumed
    // for them instead of swallowing it without effect.
    if (key->key() == Qt::Key_Delete && !book->cloudLoanID()) {
        requestDelete(book);
        return true;
    }
    return false;
}

void BorrowedFromOthersView::showRowMenu(BorrowedBook *book, bool withDetails, const QPoint &globalPosition)
{
    // Keeps at most one row menu open; closing the earlier one also frees it, through the
    // delete-on-close attribute.
    if (m_rowMenu)
        m_rowMenu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("borrowedRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // From the keyboard a card's menu stands for all of its buttons, the card itself included.
    if (withDetails)
        connect(menu->addAction(BorrowedListRules::detailsAccessibilityLabel(*book)), &QAction::triggered, this,
                [this, book] { openDetails(book); });
    for (BorrowedListRules::RowAction action : BorrowedListRules::rowActions(*book)) {
        QAction *item = menu->addAction(BorrowedListRules::actionText(action));
        if (action == BorrowedListRules::RowAction::Return) {
            item->setEnabled(returnEnabled(*book));
            connect(item, &QAction::triggered, this, [this, book] { returnBook(book); });
        } else {
            connect(item, &QAction::triggered, this, [this, book] { requestDelete(book); });
        }
    }
    // Happens when no details entry was asked for and the record has no actions. The menu was
    // never shown, so it will not be closed and must be deleted by hand.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    m_rowMenu = menu;
    // popup() returns at once, so the choice arrives later through the connections made above.
    menu->popup(globalPosition);
}

void BorrowedFromOthersView::updateReturnedToggle()
{
    const bool on = m_environment.preferences.showReturnedBorrowedBooks();
    StainedGlassTopBar::setSymbol(m_returnedToggle,
                                  on ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("clock"));
    m_returnedToggle->setToolTip(on ? QStringLiteral("Hide returned borrowed books")
                                    : QStringLiteral("Show returned borrowed books"));
    // The label stays the same; the state travels as the checked value.
    m_returnedToggle->setCheckable(true);
    // setChecked() does not emit triggered, the signal the toggle is connected to, so bringing the
    // action into line cannot flip the preference back.
    m_returnedToggle->setChecked(on);
}

QString BorrowedFromOthersView::searchText() const
{
    return m_searchField->text();
}

void BorrowedFromOthersView::setSearchText(const QString &text)
{
    m_searchField->setText(text);
}

std::optional<SharedLoan> BorrowedFromOthersView::sharedLoan(const BorrowedBook &book) const
{
    return m_environment.sharedLoanStore.loan(book.cloudLoanID());
}

// Only a shared return has to wait. While loan A is in flight, the return buttons of A and of
// another shared loan B are both disabled, but a purely local record can still be returned.
bool BorrowedFromOthersView::returnEnabled(const BorrowedBook &book) const
{
    const std::optional<SharedLoan> shared = sharedLoan(book);
    const auto action =
        BorrowedLoanActionPolicy::action(book.cloudLoanID(), shared ? std::optional(shared->status) : std::nullopt);
    // One loan action at a time: every shared return waits while one is in flight.
    return action != BorrowedLoanActionPolicy::Action::SharedReturn || !m_environment.sharedLoanStore.actionLoanID();
}

bool BorrowedFromOthersView::markingReturned(const BorrowedBook &book) const
{
    const std::optional<QUuid> &inFlight = m_environment.sharedLoanStore.actionLoanID();
    // The first test is essential: two empty optionals compare equal, so without it every record
    // with no linked loan would show progress whenever nothing is in flight.
    return inFlight && book.cloudLoanID() == inFlight;
}

// Recomputes everything from the current records, search text and preferences, so it can be called
// after any change and in any order. All three models are refilled even when their view is hidden,
// which leaves a switch between cards and covers with only a page to change.
void BorrowedFromOthersView::refresh()
{
    const std::vector<BorrowedBook *> books = m_books.results();
    const QString search = searchText();
    const bool showReturned = m_environment.preferences.showReturnedBorrowedBooks();
    const auto sections = BorrowedListRules::sections(books, search, showReturned);
    setWindowTitle(BorrowedListRules::title(sections.totalOut));
    m_clearSearch->setVisible(!search.isEmpty());
    // A reset loses the keyboard's place: keep it on the same book, or where the book was when it left.
    const auto keepingPlace = [](QAbstractItemView *view, BorrowedRowsModel *model, const auto &update) {
        // The row and its book have to be read before the update, since the reset that follows
        // clears the current index.
        const int row = view->currentIndex().row();
        const BorrowedBook *book = model->bookAt(row);
        update();
        // Leaves the view alone if it had no current row before, if no rows are left, or if it
        // kept a valid index by itself.
        if (row < 0 || model->rowCount() == 0 || view->currentIndex().isValid())
            return;
        const int found = model->rowOf(book);
        // If the book is gone, the same row number is used, capped at the last row. With the
        // keyboard on row 4 of rows 0 to 4 and one record removed, min(4, 3) puts it on row 3.
        view->setCurrentIndex(model->index(found >= 0 ? found : std::min(row, model->rowCount() - 1)));
    };
    keepingPlace(m_list, m_listModel, [&] { m_listModel->setSections(sections.current, sections.returned); });
    keepingPlace(m_grid, m_gridModel, [&] { m_gridModel->setBooks(sections.current); });
    keepingPlace(m_returnedGrid, m_returnedGridModel, [&] { m_returnedGridModel->setBooks(sections.returned); });
    const bool withCurrent = !sections.current.empty();
    const bool withReturned = !sections.returned.empty();
    m_currentHeading->setVisible(withCurrent);
    m_grid->setVisible(withCurrent);
    m_returnedHeading->setVisible(withReturned);
    m_returnedGrid->setVisible(withReturned);
    // The extra 10 pixels part the second section from the first; with no current books above it,
    // the heading starts at the top without them.
    m_returnedHeading->setContentsMargins(0, withCurrent ? 10 : 0, 0, 0);

    // Tests all the records, not the filtered sections, so a search without matches keeps the
    // search field on screen.
    if (books.empty()) {
        m_pages->setCurrentIndex(0);
    } else {
        m_pages->setCurrentWidget(m_contentPage);
        if (auto empty = BorrowedListRules::emptyState(books, sections, search)) {
            m_noResults->setTitle(empty->title);
            m_noResults->setDescription(empty->description);
            // The symbol is fixed at construction; rebuild only when it differs.
            if (m_noResultsCard->property("symbol").toString() != empty->symbol) {
                auto *replacement = new ContentUnavailableView(empty->symbol, empty->title, empty->description);
                auto *card = new EmptyStateCard(m_environment.preferences, replacement);
                card->setObjectName(QStringLiteral("borrowedNoResults"));
                card->setProperty("symbol", empty->symbol);
                // The replacement takes index 0 before the old card leaves. removeWidget() only
                // takes a widget out of the stack, so the old card is deleted separately, and both
                // members must then move to the new objects because m_noResults lives inside the
                // card.
                m_results->insertWidget(0, card);
                m_results->removeWidget(m_noResultsCard);
                m_noResultsCard->deleteLater();
                m_noResultsCard = card;
                m_noResults = replacement;
            }
            m_results->setCurrentWidget(m_noResultsCard);
        } else {
            const bool covers = BookViewModeCases::current(m_environment.preferences) == BookViewMode::Covers;
            m_results->setCurrentWidget(covers ? static_cast<QWidget *>(m_coversArea) : m_list);
        }
    }
    // Texts of open records may have changed under the banner.
    updateBanner();
}

// Runs each time the view appears, so records that still have no cover are asked for again on the
// next visit.
void BorrowedFromOthersView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    BorrowedBook::mergeLocalActiveDuplicates(m_books.results(), m_environment.context);
    std::vector<BorrowedBook *> withoutCover;
    // The results are read afresh after the merge, not reused from before it, so the cover list
    // starts from the query's present answer.
    for (BorrowedBook *book : m_books.results())
        if (!book->coverImageData())
            withoutCover.push_back(book);
    if (!withoutCover.empty())
        LibraryImportService::fetchBorrowedBookCovers(withoutCover);
}

// Local and detached records close at once. A shared loan goes to the store first, and its record
// stays open if the store does not report it back. Records that are already returned are ignored,
// so a repeated request does not move the return date.
void BorrowedFromOthersView::returnBook(BorrowedBook *book)
{
    if (!book || !book->isStillOut())
        return;
    const std::optional<SharedLoan> shared = sharedLoan(*book);
    switch (
        BorrowedLoanActionPolicy::action(book->cloudLoanID(), shared ? std::optional(shared->status) : std::nullopt)) {
    case BorrowedLoanActionPolicy::Action::LocalReturn:
    case BorrowedLoanActionPolicy::Action::DetachedReturn:
        markReturned(book);
        break;
    case BorrowedLoanActionPolicy::Action::SharedReturn: {
        // The record closes only once the store reports the shared loan back.
        QPointer<BorrowedFromOthersView> self(this);
        // Copied because the callback may run after this function has ended, when the local loan
        // is gone. The policy must choose SharedReturn only when a status was given, since the
        // loan is read here without a check.
        const QUuid id = shared->id;
        m_environment.sharedLoanStore.markReturned(*shared, m_environment.context, [self, book, id] {
            // Much can change while the store works: the view may be destroyed, the record
            // deleted, or the book returned by another route. The view is tested first because the
            // last check reads the store through it.
            if (self && !book->isDeleted() && book->isStillOut() &&
                self->m_environment.sharedLoanStore.isBackAfterReturn(id))
                self->markReturned(book);
        });
        break;
    }
    }
}

// Closes the record without asking the store, so for a shared loan the caller must first have
// settled that it is back. Undo is offered only where the policy allows it for the record's link.
void BorrowedFromOthersView::markReturned(BorrowedBook *book)
{
    if (!book)
        return;
    book->setDateReturned(DayCalendar::current().now());
    if (BorrowedLoanActionPolicy::allowsUndoAfterReturn(book->cloudLoanID()))
        m_undo.show(book);
}

BorrowedBook *BorrowedFromOthersView::recentlyReturned() const
{
    // The cast holds because markReturned() puts nothing but borrowed books into m_undo. With no
    // undo pending, the null passes through unchanged.
    return static_cast<BorrowedBook *>(m_undo.item());
}

QString BorrowedFromOthersView::undoBannerText() const
{
    BorrowedBook *book = recentlyReturned();
    return book ? BorrowedListRules::undoBannerText(*book) : QString();
}

void BorrowedFromOthersView::updateBanner()
{
    BorrowedBook *book = recentlyReturned();
    m_banner->setVisible(book != nullptr);
    m_bannerText->setText(undoBannerText());
}

// Removing the return date makes the book count as still out again. The pending undo is then
// dropped, so a second press changes nothing.
void BorrowedFromOthersView::undoReturn()
{
    if (BorrowedBook *book = recentlyReturned())
        book->setDateReturned(std::nullopt);
    m_undo.clear();
}

void BorrowedFromOthersView::requestDelete(BorrowedBook *book)
{
    // A record linked to a shared loan cannot be deleted from here, whichever button, key or menu
    // asked for it.
    if (!book || book->cloudLoanID())
        return;
    if (m_deleteConfirmation)
        m_deleteConfirmation->deleteLater();
    const QString question = BorrowedListRules::deleteConfirmationTitle(*book);
    const DestructiveQuestion ask =
        DestructiveQuestion::make(this, QStringLiteral("borrowedDeleteConfirmation"), question, QString(),
                                  QStringLiteral("Delete"), QStringLiteral("borrowedConfirmDelete"));
    QMessageBox *box = ask.box;
    QPushButton *remove = ask.action;
    m_deleteConfirmation = box;
    box->defaultButton()->setObjectName(QStringLiteral("borrowedCancelDelete"));
    // The record is deleted only if the confirming button itself was clicked; closing the question
    // in any other way leaves it untouched.
    connect(box, &QMessageBox::buttonClicked, this, [this, book, remove](QAbstractButton *clicked) {
        if (clicked == remove)
            deleteRecord(book);
    });
    // open() does not wait for the answer, so nothing after this call may assume that the record
    // is gone.
    box->open();
}

void BorrowedFromOthersView::deleteRecord(BorrowedBook *book)
{
    // A plain delete: no Recently Deleted copy, and the automatic save persists it.
    if (recentlyReturned() == book)
        m_undo.clear();
    // The undo is dropped before this call, so the banner does not go on offering to restore a
    // record that is being removed.
    m_environment.context.remove(*book);
}

// Shows one sheet at a time, and opening another book closes the earlier sheet. The sheet is
// handed callbacks into this view, so its buttons obey the same rules as those on the cards and
// share the same undo banner.
void BorrowedFromOthersView::openDetails(BorrowedBook *book)
{
    if (!book)
        return;
    if (m_detailSheet)
        m_detailSheet->close();
    BorrowedBookDetailSheet::Actions actions;
    actions.returnBook = [this](BorrowedBook *record) { returnBook(record); };
    actions.markReturned = [this](BorrowedBook *record) { markReturned(record); };
    actions.requestDelete = [this](BorrowedBook *record) { requestDelete(record); };
    actions.returnEnabled = [this](const BorrowedBook &record) { return returnEnabled(record); };
    actions.marking = [this](const BorrowedBook &record) { return markingReturned(record); };
    // The shared loan is looked up at this moment and passed in, while the callbacks for the
    // button's state ask the store anew at each call.
    auto *sheet = new BorrowedBookDetailSheet(m_environment, *book, sharedLoan(*book), actions, this);
    m_detailSheet = sheet;
    sheet->open();
}

// Unlike the details, an open sheet is kept and a second request ignored, so text already typed is
// not lost. This relies on m_addSheet becoming null once the sheet is gone; otherwise it could be
// opened only once.
void BorrowedFromOthersView::openAddSheet()
{
    if (m_addSheet)
        return;
    auto *sheet = new AddBorrowedBookSheet(m_environment, this);
    m_addSheet = sheet;
    sheet->open();
}

} // namespace tomekeeper
