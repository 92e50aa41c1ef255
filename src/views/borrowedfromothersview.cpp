/*
 * Builds the screen for books borrowed from others and connects its widgets to a live query, the
 * preferences and the shared-loan store. Query changes, search edits and the two display
 * preferences lead to refresh(), which recomputes the sections once, hands them to the card model
 * and the cover model, and picks the visible page. Returning, deleting and opening a record are
 * methods shared by the card delegate, the cover grid's context menu and the detail sheet, so
 * their guards apply to each caller. Both a local and a detached return pass through
 * markReturned(), which offers undo where the policy allows; a deleted record leaves the undo
 * banner before it leaves the store.
 */
#include "views/borrowedfromothersview.h"

#include "models/borrowedbook.h"
#include "models/daycalendar.h"
#include "platform/preferences.h"
#include "services/libraryimportservice.h"
#include "services/sharedloan.h"
#include "services/sharedloanstore.h"
#include "store/modelcontext.h"
#include "views/addborrowedbooksheet.h"
#include "views/borrowedbookdetailsheet.h"
#include "views/borrowedcarddelegate.h"
#include "views/borrowedlistrules.h"
#include "views/borrowedloanactionpolicy.h"
#include "views/borrowedrowsmodel.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/contentunavailableview.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tomekeeper {

namespace {
// Only the order is set here, earliest borrowed first, because BorrowedListRules derives its
// sections from the records in query order. Whether returned records appear is decided later, in
// refresh().
FetchDescriptor<BorrowedBook> everyBorrowedBook()
{
    FetchDescriptor<BorrowedBook> descriptor;
    descriptor.lessThan = [](const BorrowedBook &a, const BorrowedBook &b) {
        return a.dateBorrowed() < b.dateBorrowed();
    };
    return descriptor;
}

// Renders the symbol at size 16 in the parent's placeholder colour, which suits the hint text
// beside it. Palette and pixel ratio are read once, so the parent must already exist when this is
// called.
QLabel *symbolLabel(const QString &symbol, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(
        Symbols::pixmap(symbol, 16, parent->palette().color(QPalette::PlaceholderText), parent->devicePixelRatioF()));
    return label;
}
} // namespace

// The order of work matters: widgets, models and banner come first, then the toolbar, and the
// closing refresh() touches nearly all of them. Callbacks that outlive the constructor go through
// m_environment, because the environment parameter may not.
BorrowedFromOthersView::BorrowedFromOthersView(const ViewEnvironment &environment, std::function<void()> openProfile,
                                               QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_openProfile(std::move(openProfile))
    , m_books(environment.context, everyBorrowedBook())
    , m_undo(undoLifetime)
{
    setObjectName(QStringLiteral("borrowedFromOthersView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Two pages: index 0 is the placeholder for an empty store, which refresh() selects by number,
    // so it must be added first. The other holds the search bar and results.
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages, 1);

    // Nothing recorded at all: the placeholder alone, without the search bar.
    auto *nothing = new ContentUnavailableView(
        QStringLiteral("arrow.uturn.left.circle"), QStringLiteral("Nothing Borrowed"),
        QStringLiteral("When someone lends <i>you</i> a book, add it here so you remember to give it back."));
    auto *nothingCard = new EmptyStateCard(environment.preferences, nothing);
    nothingCard->setObjectName(QStringLiteral("borrowedNothingBorrowed"));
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
    // A transparent field lets the glass card behind it show through; the frame is off for the
    // same reason.
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_searchField, 1);
    m_clearSearch = new QToolButton(searchCard);
    m_clearSearch->setObjectName(QStringLiteral("borrowedClearSearch"));
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill")));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->setVisible(false);
    searchRow->addWidget(m_clearSearch);
    auto *searchPadding = new QVBoxLayout;
    searchPadding->setContentsMargins(16, 16, 16, 16);
    searchPadding->addWidget(searchCard);
    content->addLayout(searchPadding);
    // Typing, setSearchText() and the clear button all end in textChanged, so this one connection
    // keeps the lists in step with the field.
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_clearSearch, &QToolButton::clicked, m_searchField, &QLineEdit::clear);

    // A nested stack of three: the no-results card, the card list and the cover grid. The search
    // bar sits outside it, so it stays in reach when a search finds nothing.
    m_results = new QStackedWidget(m_contentPage);
    content->addWidget(m_results, 1);
    m_noResults = new ContentUnavailableView(QStringLiteral("magnifyingglass"), QStringLiteral("No Matches"),
                                             QStringLiteral("No borrowed books match your search."));
    m_noResultsCard = new EmptyStateCard(environment.preferences, m_noResults);
    m_noResultsCard->setObjectName(QStringLiteral("borrowedNoResults"));
    // Remembers which symbol the card was built with. refresh() compares it with the wanted symbol
    // to decide whether the card has to be replaced.
    m_noResultsCard->setProperty("symbol", QStringLiteral("magnifyingglass"));
    m_results->addWidget(m_noResultsCard);

    // The models ask for a loan through this callback instead of keeping a reference to the store.
    // It captures this, and both models are children of the view.
    const auto loanOf = [this](const BorrowedBook &book) { return sharedLoan(book); };
    m_listModel = new BorrowedRowsModel(true, loanOf, this);
    m_gridModel = new BorrowedRowsModel(false, loanOf, this);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("borrowedList"));
    m_list->setAccessibleName(QStringLiteral("Borrowed books"));
    m_list->setModel(m_listModel);
    // Rows may differ in height, so the view has to ask for each row's size instead of reusing the
    // first one.
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves would reach the list only while a button is held down.
    m_list->setMouseTracking(true);
    // The delegate asks returnEnabled() through the callback, so its Return button follows the
    // same rule as the grid's menu entry and the detail sheet.
    auto *cards = new BorrowedCardDelegate(
        environment.preferences, environment.covers, [this](const BorrowedBook &book) { return returnEnabled(book); },
        m_list);
    m_list->setItemDelegate(cards);
    connect(cards, &BorrowedCardDelegate::detailsRequested, this, &BorrowedFromOthersView::openDetails);
    connect(cards, &BorrowedCardDelegate::returnRequested, this, &BorrowedFromOthersView::returnBook);
    connect(cards, &BorrowedCardDelegate::deleteRequested, this, &BorrowedFromOthersView::requestDelete);
    StainedGlassBackground::clearScrollBackground(m_list);
    ScrollOffsetReporter::attach(m_list, environment.scrollState);
    m_results->addWidget(m_list);

    m_grid = new BookGridView(environment.preferences, environment.covers);
    m_grid->setObjectName(QStringLiteral("borrowedGrid"));
    m_grid->setAccessibleName(QStringLiteral("Borrowed book covers"));
    m_grid->setModel(m_gridModel);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Activation covers the Enter key, and the clicked connection below covers a single click on
    // platforms that activate on double click. Both open the same sheet.
    connect(m_grid, &QListView::activated, this,
            [this](const QModelIndex &index) { openDetails(m_gridModel->bookAt(index.row())); });
    connect(m_grid, &QListView::clicked, this,
            [this](const QModelIndex &index) { openDetails(m_gridModel->bookAt(index.row())); });
    // The point arrives in viewport coordinates, which is why indexAt() takes it as it is and the
    // menu position is mapped from the viewport. Over empty space the index is invalid with row
    // -1, and the null check then ends the handler without a menu.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        BorrowedBook *book = m_gridModel->bookAt(m_grid->indexAt(point).row());
        if (!book)
            return;
        // The menu can live on the stack because exec() returns only after it has closed.
        QMenu menu(this);
        if (book->isStillOut()) {
            QAction *returned = menu.addAction(QStringLiteral("I Returned It"));
            returned->setEnabled(returnEnabled(*book));
            connect(returned, &QAction::triggered, this, [this, book] { returnBook(book); });
        }
        // Deletion is offered for records without a cloud loan, the same condition requestDelete()
        // checks again. A returned record with a cloud loan therefore gets neither entry, and the
        // empty menu is not shown.
        if (!book->cloudLoanID())
            connect(menu.addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                    [this, book] { requestDelete(book); });
        if (!menu.isEmpty())
            menu.exec(m_grid->viewport()->mapToGlobal(point));
    });
    StainedGlassBackground::clearScrollBackground(m_grid);
    ScrollOffsetReporter::attach(m_grid, environment.scrollState);
    m_results->addWidget(m_grid);

    // The banner belongs to the outer layout, below the page stack, so it stays visible whichever
    // page or view mode is current. It starts hidden and updateBanner() shows it while m_undo
    // holds a record.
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
    connect(&m_undo, &UndoBanner::changed, this, &BorrowedFromOthersView::updateBanner);

    buildToolbar();

    connect(&m_books, &LiveQueryBase::resultsChanged, this, [this] { refresh(); });
    // Only two keys matter to this screen; changes to other preferences don't rebuild the lists.
    // The toggle is updated here too, so it stays right when the setting is changed elsewhere.
    connect(&environment.preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::showReturnedBorrowedBooksKey) ||
            key == QLatin1String(Preferences::bookViewModeKey)) {
            updateReturnedToggle();
            refresh();
        }
    });
    // Fills the models and picks the first page; until this runs, the stacks show whatever was
    // added first.
    refresh();
}

BorrowedFromOthersView::~BorrowedFromOthersView() = default;

void BorrowedFromOthersView::buildToolbar()
{
    // The signed-in sync status and Refresh come first once a backend client exists; this edition has none.
    auto *pickerAction = new QWidgetAction(this);
    // Created without a parent because the widget action takes ownership through
    // setDefaultWidget().
    auto *picker = new ViewModePicker(m_environment.preferences);
    picker->setObjectName(QStringLiteral("borrowedViewModePicker"));
    pickerAction->setDefaultWidget(picker);
    addAction(pickerAction);

    m_returnedToggle = new QAction(QStringLiteral("Show returned borrowed books"), this);
    m_returnedToggle->setObjectName(QStringLiteral("borrowedReturnedToggle"));
    // The handler negates the stored preference, not the action's own checked state, so the
    // preference stays the single source. Listening to triggered rather than toggled matters:
    // setChecked() in updateReturnedToggle() emits toggled, which would write the preference
    // again.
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

// Copies the preference to the action: symbol, tooltip and checked state. It needs
// m_returnedToggle, so it must not run before buildToolbar() has created it.
void BorrowedFromOthersView::updateReturnedToggle()
{
    const bool on = m_environment.preferences.showReturnedBorrowedBooks();
    StainedGlassTopBar::setSymbol(m_returnedToggle,
                                  on ? QStringLiteral("clock.arrow.circlepath") : QStringLiteral("clock"));
    m_returnedToggle->setToolTip(on ? QStringLiteral("Hide returned borrowed books")
                                    : QStringLiteral("Show returned borrowed books"));
    // The label stays the same; the state travels as the checked value.
    m_returnedToggle->setCheckable(true);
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

// Only a shared return can be disabled. While the store works on loan A, the Return of a shared
// loan B is disabled as well, but a local record can still be returned.
bool BorrowedFromOthersView::returnEnabled(const BorrowedBook &book) const
{
    const std::optional<SharedLoan> shared = sharedLoan(book);
    const auto action =
        BorrowedLoanActionPolicy::action(book.cloudLoanID(), shared ? std::optional(shared->status) : std::nullopt);
    // One loan action at a time: every shared return waits while one is in flight.
    return action != BorrowedLoanActionPolicy::Action::SharedReturn || !m_environment.sharedLoanStore.actionLoanID();
}

// Recomputes the whole screen from the query, the search text and the preferences. It keeps no
// state between calls, so it can be called after any change and as often as needed.
void BorrowedFromOthersView::refresh()
{
    const std::vector<BorrowedBook *> books = m_books.results();
    const QString search = searchText();
    const bool showReturned = m_environment.preferences.showReturnedBorrowedBooks();
    const auto sections = BorrowedListRules::sections(books, search, showReturned);
    setWindowTitle(BorrowedListRules::title(sections.totalOut));
    m_clearSearch->setVisible(!search.isEmpty());
    // Both models are filled even though one view at most is visible, so switching the view mode
    // only has to change the page.
    m_listModel->setSections(sections.current, sections.returned);
    m_gridModel->setSections(sections.current, sections.returned);

    // This tests the unfiltered records. With no records the placeholder shows even if a search
    // text is left over; with records that the search or the hidden returned section filters out,
    // the no-results card shows instead.
    if (books.empty()) {
        m_pages->setCurrentIndex(0);
    } else {
        m_pages->setCurrentWidget(m_contentPage);
        if (auto empty = BorrowedListRules::emptyState(books, sections, search)) {
            m_noResults->setTitle(empty->title);
            m_noResults->setDescription(empty->description);
            // The symbol is fixed at construction; rebuild only when it differs.
            if (m_noResultsCard->property("symbol").toString() != empty->symbol) {
                // The new card goes in before the old one leaves, and both pointers move to it, so
                // later calls set their texts on the live widget. removeWidget() only takes the
                // old card out of the stack, which is why it is deleted separately.
                auto *replacement = new ContentUnavailableView(empty->symbol, empty->title, empty->description);
                auto *card = new EmptyStateCard(m_environment.preferences, replacement);
                card->setObjectName(QStringLiteral("borrowedNoResults"));
                card->setProperty("symbol", empty->symbol);
                m_results->insertWidget(0, card);
                m_results->removeWidget(m_noResultsCard);
                m_noResultsCard->deleteLater();
                m_noResultsCard = card;
                m_noResults = replacement;
            }
            m_results->setCurrentWidget(m_noResultsCard);
        } else {
            // Reached only when something is listed, so an empty list or grid is never the chosen
            // page.
            const bool covers = BookViewModeCases::current(m_environment.preferences) == BookViewMode::Covers;
            m_results->setCurrentWidget(covers ? static_cast<QWidget *>(m_grid) : m_list);
        }
    }
    // Texts of open records may have changed under the banner.
    updateBanner();
}

void BorrowedFromOthersView::showEvent(QShowEvent *event)
{
    // Runs on every show, not just the first. Merging comes before the cover search and the
    // results are read again afterwards, so covers are requested for the list as it stands after
    // the merge.
    QWidget::showEvent(event);
    BorrowedBook::mergeLocalActiveDuplicates(m_books.results(), m_environment.context);
    std::vector<BorrowedBook *> withoutCover;
    for (BorrowedBook *book : m_books.results())
        if (!book->coverImageData())
            withoutCover.push_back(book);
    if (!withoutCover.empty())
        LibraryImportService::fetchBorrowedBookCovers(withoutCover);
    // The shared-loan refresh loop starts here once the session can sign in.
}

// The still-out check keeps a repeated request from replacing the date of an earlier return. The
// policy then decides from the loan id and the cached status, which is empty when the store holds
// no such loan.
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
    case BorrowedLoanActionPolicy::Action::SharedReturn:
        // Returned through the shared-loan store once it can act on loans; until then the loan stays
        // open and the record out.
        break;
    }
}

// Sets the date without checking whether the record is still out; returnBook() does that for its
// own callers, while the detail sheet can call this directly. A later return takes the banner
// over, since m_undo.show() is given the new record.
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
    // The cast holds because markReturned() is the only place that puts an item into m_undo, and
    // it passes a BorrowedBook.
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

void BorrowedFromOthersView::undoReturn()
{
    // Removing the date makes the record count as out again. The banner is cleared last, because
    // recentlyReturned() reads the record from it; with no record left, only the clearing happens.
    if (BorrowedBook *book = recentlyReturned())
        book->setDateReturned(std::nullopt);
    m_undo.clear();
}

void BorrowedFromOthersView::requestDelete(BorrowedBook *book)
{
    if (!book || book->cloudLoanID())
        return;
    // At most one confirmation is tracked. An earlier box is dropped before the pointer moves to
    // the new one, so a question about another record doesn't stay open behind it.
    if (m_deleteConfirmation)
        m_deleteConfirmation->deleteLater();
    auto *box = new QMessageBox(this);
    m_deleteConfirmation = box;
    box->setObjectName(QStringLiteral("borrowedDeleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(BorrowedListRules::deleteConfirmationTitle(*book));
    box->setText(BorrowedListRules::deleteConfirmationTitle(*book));
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("borrowedConfirmDelete"));
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("borrowedCancelDelete"));
    // Cancel is the default button, so pressing Enter right away deletes nothing. As the only
    // button with the reject role it also answers Escape.
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, book, remove](QAbstractButton *clicked) {
        if (clicked == remove)
            deleteRecord(book);
    });
    // open() returns at once, so the answer arrives through the buttonClicked handler above and
    // nothing after this call may assume a choice was made.
    box->open();
}

void BorrowedFromOthersView::deleteRecord(BorrowedBook *book)
{
    // A plain delete: no Recently Deleted copy, and the automatic save persists it.
    if (recentlyReturned() == book)
        m_undo.clear();
    // The undo banner had to let go of the record first, otherwise undoReturn() could write to one
    // that has been removed.
    m_environment.context.remove(*book);
}

void BorrowedFromOthersView::openDetails(BorrowedBook *book)
{
    if (!book)
        return;
    // Opening another record replaces the current sheet. The pointer is a QPointer, so it turns
    // null by itself once a sheet is destroyed.
    if (m_detailSheet)
        m_detailSheet->close();
    BorrowedBookDetailSheet::Actions actions;
    // The sheet gets callbacks instead of changing records itself, so its buttons run through the
    // same guards, undo banner and delete confirmation as the list.
    actions.returnBook = [this](BorrowedBook *record) { returnBook(record); };
    actions.markReturned = [this](BorrowedBook *record) { markReturned(record); };
    actions.requestDelete = [this](BorrowedBook *record) { requestDelete(record); };
    actions.returnEnabled = [this](const BorrowedBook &record) { return returnEnabled(record); };
    auto *sheet = new BorrowedBookDetailSheet(m_environment, *book, sharedLoan(*book), actions, this);
    m_detailSheet = sheet;
    sheet->open();
}

void BorrowedFromOthersView::openAddSheet()
{
    // Unlike the detail sheet, an open add sheet is kept and the new request ignored, so a
    // half-filled form isn't lost.
    if (m_addSheet)
        return;
    auto *sheet = new AddBorrowedBookSheet(m_environment, this);
    m_addSheet = sheet;
    sheet->open();
}

} // namespace tomekeeper
