/*
 * Shows one friend's library as a searchable list or cover grid and offers borrowing, asking and
 * wishlisting from it. Both views share one FriendBooksModel, and both pages share one header that
 * moves to the page in view. Changes in the store and the cloud session schedule a refresh through
 * m_refresh, while search, sort, filter and view mode call refresh() directly. refresh() sorts
 * only when m_needsResort is set, then works out the matched person and the marks, fills the model
 * and updates the header and any open sheet. The rows, menus and sheet all act through the same
 * FriendBookActions.
 */
#include "views/friends/friendlibrarydetailview.h"

#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "views/common/accessiblerows.h"
#include "views/common/bookgridview.h"
#include "views/common/bookviewmode.h"
#include "views/common/choicemenu.h"
#include "views/common/contextmenukey.h"
#include "views/common/coverimagecache.h"
#include "views/common/itemactivation.h"
#include "views/common/menubutton.h"
#include "views/common/navigationstack.h"
#include "views/common/okalert.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"
#include "views/friends/friendbookactions.h"
#include "views/friends/friendbookrowdelegate.h"
#include "views/friends/friendbooksheet.h"
#include "views/friends/friendbooksmodel.h"
#include "views/people/borrowerdetailview.h"
#include "views/people/editfriendsheet.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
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
// Keeps the list as tall as all its rows, so the page that holds it below the header scrolls instead.
void fitToRows(QListView *view, int rowHeight)
{
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Taken once from the view, so setModel() has to be called before this function.
    const QAbstractItemModel *model = view->model();
    // Relies on all rows being equally tall. FriendBookRowDelegate::rowHeight() is 50 + 2 * 4 + 4
    // = 62, so three rows give 186 and an empty list gives 0. The comparison spares a new layout
    // when nothing changed.
    const auto fit = [view, model, rowHeight] {
        const int height = model->rowCount() * rowHeight;
        if (view->height() != height)
            view->setFixedHeight(height);
    };
    // The view is the context object, so these connections end with it. FriendBooksModel announces
    // a different list by a reset; the other signals cover models that change row by row.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, fit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, fit);
    fit();
}

// A page that scrolls as a whole: the header, then the books.
QScrollArea *scrollingPage(const QString &name, const QMargins &margins, QWidget *parent, QVBoxLayout **column)
{
    auto *area = new QScrollArea(parent);
    area->setObjectName(name);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Gets its layout before setWidget(), as QScrollArea requires. The layout is handed back
    // through `column` for the caller to fill.
    auto *content = new QWidget;
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(margins);
    (*column)->setSpacing(0);
    area->setWidget(content);
    // setWidget() switches the filled background on, so this has to come after it, or the page
    // would cover what lies behind.
    content->setAutoFillBackground(false);
    StainedGlassBackground::clearScrollBackground(area);
    return area;
}

QLabel *captionLabel(const QString &name, QWidget *parent)
{
    QLabel *label = TextLabel::wrapping(QString(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, parent);
    label->setObjectName(name);
    return label;
}
} // namespace

FriendLibraryDetailView::FriendLibraryDetailView(FriendLibrary &library, const ViewEnvironment &environment,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_environment(environment)
    , m_actions(new FriendBookActions(library, environment, this))
    , m_borrowed(environment.context)
    , m_friendBooks(environment.context,
                    FetchDescriptor<FriendBook>{
                        [library = &library](const FriendBook &book) { return book.library() == library; }, {}, {}})
    , m_friendEditorOpener(
          [environment](Borrower &person, QWidget *opener) { EditFriendSheet::open(environment, person, opener); })
    , m_model(new FriendBooksModel(library, this))
{
    setObjectName(QStringLiteral("friendLibraryDetailView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 8, 12, 0);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("friendLibrarySearchField"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(320);
    // textChanged also fires for setText(), unlike textEdited, so setSearchText() refreshes the
    // list in the same way as typing.
    connect(m_search, &QLineEdit::textChanged, this, &FriendLibraryDetailView::refresh);
    searchRow->addWidget(m_search, 1);
    searchRow->addStretch();
    layout->addLayout(searchRow);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    m_listPage = scrollingPage(QStringLiteral("friendLibraryListPage"), {}, m_pages, &m_listColumn);
    m_coversPage = scrollingPage(QStringLiteral("friendLibraryCoversPage"), {}, m_pages, &m_coversColumn);
    m_pages->addWidget(m_listPage);
    m_pages->addWidget(m_coversPage);
    // There is one header for both pages. It starts in the list column, and refresh() moves it
    // when the covers show.
    m_header = buildHeader();
    m_listColumn->addWidget(m_header);

    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("friendLibraryList"));
    // The delegate's rows are all the same height, so the view can measure one instead of every
    // book in a large library.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking the viewport gets mouse moves only while a mouse button is held, and
    // painted buttons have no hover events of their own.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    StainedGlassBackground::clearScrollBackground(m_list);
    // What a painted button does, clicked or pressed by a screen reader.
    const auto press = [this](FriendBook *book, FriendBookRowDelegate::Button button) {
        // The book may have gone between the painting or listing of the button and its press.
        if (!book || !book->isLive())
            return;
        if (button == FriendBookRowDelegate::Button::IBorrowedIt)
            m_actions->borrow(*book);
        else if (m_library.email())
            m_actions->askToBorrow(*book, *m_library.email());
    };
    // The index is turned into a book only at the press, through bookAt(), and whether borrowing
    // is possible is asked of the actions each time, so the delegate keeps no state that could go
    // stale.
    auto *rows = new FriendBookRowDelegate(
        environment.covers,
        [this, press](const QModelIndex &index, FriendBookRowDelegate::Button button) { press(bookAt(index), button); },
        [this] { return !m_actions->borrowingBookID(); }, m_list);
    m_list->setItemDelegate(rows);
    m_list->setModel(m_model);
    // A thumbnail can become ready after its row was painted. The model's data is unchanged by
    // that, so a repaint of the viewport is enough.
    connect(&environment.covers, &CoverImageCache::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showContextMenu(m_list, position, false); });
    // The buttons are painted: the keyboard reaches them through the row's menu, a screen reader as buttons.
    ContextMenuKey::install(m_list);
    // The buttons are put together anew on each call, so their places and enabled states are
    // current. A button the row does not offer has no rectangle and is left out. "Ask to Borrow"
    // stays enabled during a borrow; "I Borrowed It" waits until no borrow runs.
    AccessibleRows::attach(m_list, [this, press](const QModelIndex &index) {
        QList<AccessibleRows::Button> buttons;
        FriendBook *book = bookAt(index);
        if (!book)
            return buttons;
        const QRect item = m_list->visualRect(index);
        for (FriendBookRowDelegate::Button button :
             {FriendBookRowDelegate::Button::AskToBorrow, FriendBookRowDelegate::Button::IBorrowedIt}) {
            if (const std::optional<QRect> rect = FriendBookRowDelegate::buttonRect(item, index, button))
                buttons.append({FriendBookRowDelegate::text(button), [press, book, button] { press(book, button); },
                                *rect,
                                button == FriendBookRowDelegate::Button::AskToBorrow || !m_actions->borrowingBookID()});
        }
        return buttons;
    });
    fitToRows(m_list, FriendBookRowDelegate::rowHeight());
    // The list is as tall as its rows and never scrolls, so it is the page that has to bring the
    // current row into view.
    BookGridView::followCurrent(m_list, m_listPage);
    m_listColumn->addWidget(m_list);
    m_listColumn->addStretch(1);

    m_grid = new BookGridView(environment.preferences, environment.covers);
    m_grid->setObjectName(QStringLiteral("friendLibraryGrid"));
    m_grid->setModel(m_model);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Only the covers report their scrolling to the window's top bar.
    ScrollOffsetReporter::attach(m_coversPage, environment.scrollState);
    // Activating a cell opens the book's sheet. The list has no such connection: its rows offer
    // their actions through painted buttons and the menu.
    ItemActivation::connect(m_grid, this, [this](const QModelIndex &index) {
        if (FriendBook *book = bookAt(index))
            openBookSheet(*book);
    });
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &position) { showContextMenu(m_grid, position, true); });
    ContextMenuKey::install(m_grid);
    m_grid->showEveryCell(m_coversPage);
    // The cells line up with the header's text.
    auto *gridMargins = new QVBoxLayout;
    gridMargins->setContentsMargins(16, 0, 16, 16);
    gridMargins->addWidget(m_grid);
    m_coversColumn->addLayout(gridMargins);
    m_coversColumn->addStretch(1);

    // Has to come before the first refresh(), which sets the visibility of the Edit Friend action
    // created there.
    buildToolbar();

    // Each of these queries feeds something refresh() works out or passes on: the borrowed marks,
    // the friend's books, the matched person, and the wishlist state in the open sheet.
    for (const LiveQueryBase *query : std::initializer_list<const LiveQueryBase *>{
             &m_borrowed, &m_friendBooks, &m_actions->people(), &m_actions->wishlist()})
        connect(query, &LiveQueryBase::resultsChanged, this, [this] { m_refresh.schedule(); });
    // This query only reports that the friend's books changed; resort() reads the books themselves
    // through FriendLibraryRules::books(). Changes from the other sources leave the sorted order
    // as it is.
    connect(&m_friendBooks, &LiveQueryBase::resultsChanged, this, [this] { m_needsResort = true; });
    connect(&environment.context, &ModelContext::changed, this, [this](const ChangeSet &changes) {
        // A renamed or re-addressed library changes the title, the header and the matched person.
        if (changes.touches(FriendLibrary::entityDescription()))
            m_refresh.schedule();
    });
    // The requested marks come from the session and not from a query, so they need a signal of
    // their own.
    connect(&environment.cloudSession, &CloudSession::borrowRequestsChanged, this, [this] { m_refresh.schedule(); });
    // The start or end of a borrow changes which buttons can be pressed, not which books are
    // listed, so the rows are only repainted. New marks arrive by way of the queries.
    connect(m_actions, &FriendBookActions::borrowingChanged, this, [this] {
        m_list->viewport()->update();
        if (m_sheet)
            m_sheet->refresh();
    });
    connect(m_actions, &FriendBookActions::borrowFailed, this, &FriendLibraryDetailView::showBorrowAlert);
    // The view mode lives in the preferences, so the page switches here however the value was
    // changed. Other preferences are ignored.
    connect(&environment.preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == QLatin1String(Preferences::bookViewModeKey))
            refresh();
    });
    refresh();
}

FriendLibraryDetailView::~FriendLibraryDetailView() = default;

// Creates the header's widgets once; refreshHeader() fills in and shows or hides them later. Only
// the note about the missing address has a fixed text, so it is set here and just its visibility
// changes.
QWidget *FriendLibraryDetailView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("friendLibraryHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(8);

    auto *personRow = new QHBoxLayout;
    personRow->setSpacing(8);
    auto *symbol = new QLabel(header);
    symbol->setTextFormat(Qt::PlainText);
    // Drawn at the screen's pixel ratio so that the symbol stays sharp on dense displays.
    symbol->setPixmap(
        Symbols::pixmap(QStringLiteral("person.crop.circle.fill"), 28, Theme::emerald(), devicePixelRatioF()));
    personRow->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_contact = captionLabel(QStringLiteral("friendLibraryContact"), header);
    m_borrowing = captionLabel(QStringLiteral("friendLibraryBorrowing"), header);
    lines->addWidget(m_contact);
    lines->addWidget(m_borrowing);
    personRow->addLayout(lines, 1);
    column->addLayout(personRow);

    m_history = new SubtleButton(QStringLiteral("Contact & Borrowing History"),
                                 SubtleButtonStyle{Theme::sapphire(), false, false}, header);
    m_history->setObjectName(QStringLiteral("friendLibraryHistoryButton"));
    m_history->setAccessibleName(m_history->text());
    m_history->setSymbol(QStringLiteral("clock.arrow.circlepath"));
    connect(m_history, &QPushButton::clicked, this, &FriendLibraryDetailView::openHistory);
    column->addWidget(m_history, 0, Qt::AlignLeft);

    m_shared = captionLabel(QStringLiteral("friendLibraryShared"), header);
    column->addWidget(m_shared);
    m_noEmail = captionLabel(QStringLiteral("friendLibraryNoEmail"), header);
    m_noEmail->setText(FriendLibraryRules::noEmailNote());
    column->addWidget(m_noEmail);
    return header;
}

// The controls become actions of this view instead of sitting in a bar of its own. The picker and
// the sort button are widgets, so each is wrapped in a QWidgetAction, which takes ownership of it;
// that is why both are created without a parent.
void FriendLibraryDetailView::buildToolbar()
{
    m_editFriend = new QAction(QStringLiteral("Edit Friend"), this);
    m_editFriend->setObjectName(QStringLiteral("friendLibraryEditFriend"));
    StainedGlassTopBar::setSymbol(m_editFriend, QStringLiteral("person.crop.circle"));
    connect(m_editFriend, &QAction::triggered, this, &FriendLibraryDetailView::openFriendEditor);
    addAction(m_editFriend);

    m_picker = new ViewModePicker(m_environment.preferences);
    m_picker->setObjectName(QStringLiteral("friendLibraryViewModePicker"));
    m_picker->setAccessibleName(QStringLiteral("View mode"));
    auto *pickerAction = new QWidgetAction(this);
    pickerAction->setDefaultWidget(m_picker);
    addAction(pickerAction);

    m_sortButton = new QToolButton;
    m_sortButton->setObjectName(QStringLiteral("friendLibrarySortFilterButton"));
    m_sortButton->setText(QStringLiteral("Sort & Filter"));
    m_sortButton->setToolTip(QStringLiteral("Sort & Filter"));
    m_sortButton->setAccessibleName(QStringLiteral("Sort & Filter"));
    m_sortButton->setAutoRaise(true);
    m_sortButton->setIcon(Symbols::icon(QStringLiteral("line.3.horizontal.decrease.circle")));
    m_sortButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_sortMenu = new QMenu(m_sortButton);
    m_sortMenu->setObjectName(QStringLiteral("friendLibrarySortFilterMenu"));
    connect(m_sortMenu, &QMenu::aboutToShow, this, &FriendLibraryDetailView::buildSortMenu);
    MenuButton::attach(m_sortButton, m_sortMenu);
    auto *sortAction = new QWidgetAction(this);
    sortAction->setDefaultWidget(m_sortButton);
    addAction(sortAction);
}

// Runs each time the menu is about to show, so the check marks follow m_sortOrder and
// m_availability even when these were set from code. Without clear() each opening would add the
// sections once more.
void FriendLibraryDetailView::buildSortMenu()
{
    m_sortMenu->clear();
    QMenu &menu = *m_sortMenu;
    QActionGroup *sorts = ChoiceMenu::addSection(menu, QStringLiteral("Sort by"));
    for (FriendBookSort sort : FriendBookSortCases::all)
        ChoiceMenu::addChoice(menu, sorts, FriendBookSortCases::rawValue(sort), m_sortOrder == sort,
                              [this, sort] { setSortOrder(sort); });
    QActionGroup *shows = ChoiceMenu::addSection(menu, QStringLiteral("Show"));
    for (FriendAvailabilityFilter filter : FriendAvailabilityFilterCases::all)
        ChoiceMenu::addChoice(menu, shows, FriendAvailabilityFilterCases::rawValue(filter), m_availability == filter,
                              [this, filter] { setAvailability(filter); });
}

// Passed to the shared actions, so it applies equally to requests from the rows, the menus and the
// sheet.
void FriendLibraryDetailView::setMailLinkOpener(EmailReminderService::LinkOpener opener)
{
    m_actions->setMailLinkOpener(std::move(opener));
}

// The flag has to be set before refresh(), which would otherwise filter the list in its old order.
// Choosing the current order again does nothing and saves a sort.
void FriendLibraryDetailView::setSortOrder(FriendBookSort sort)
{
    if (m_sortOrder == sort)
        return;
    m_sortOrder = sort;
    m_needsResort = true;
    refresh();
}

// The filter is applied to the books already sorted, so no new sort is needed.
void FriendLibraryDetailView::setAvailability(FriendAvailabilityFilter filter)
{
    m_availability = filter;
    refresh();
}

QString FriendLibraryDetailView::searchText() const
{
    return m_search->text();
}

// Goes through the field, whose textChanged signal runs refresh() before this returns. Setting the
// same text again emits nothing.
void FriendLibraryDetailView::setSearchText(const QString &text)
{
    m_search->setText(text);
}

// A reference into the model, whose content changes when a refresh brings a different list.
const std::vector<FriendDisplayBook> &FriendLibraryDetailView::displayBooks() const
{
    return m_model->books();
}

// Matches by title key and not by record, so two books whose titles give the same key are both
// borrowed or both not. The keys date from the last refresh().
bool FriendLibraryDetailView::isBorrowed(const FriendBook &book) const
{
    return m_borrowedKeys.contains(FriendLibraryRules::titleKey(book.title()));
}

// Gives both marks as they are, so a borrowed book can also be marked as requested; bookMenu()
// narrows this down for its own use. The title is read at the call, but the key sets date from the
// last refresh(). The cast is needed because the entry holds a non-const pointer.
FriendDisplayBook FriendLibraryDetailView::marksOf(const FriendBook &book) const
{
    const QString key = FriendLibraryRules::titleKey(book.title());
    return {const_cast<FriendBook *>(&book), m_borrowedKeys.contains(key), m_requestedKeys.contains(key)};
}

// Kept apart from filtering, so typing in the search field works on the stored order and does not
// sort the whole library at every key.
void FriendLibraryDetailView::resort()
{
    m_sortedBooks = FriendLibraryRules::sorted(FriendLibraryRules::books(m_library), m_sortOrder, m_sortKeys);
    m_needsResort = false;
}

// The order of steps matters: the sorted books, the matched person and both key sets must be up to
// date before the model and the header are filled from them.
void FriendLibraryDetailView::refresh()
{
    if (m_needsResort)
        resort();
    // Kept for the header only. openFriendEditor() and openHistory() look the person up again when
    // they run.
    m_person = m_actions->matchedPerson();
    m_borrowedKeys = FriendLibraryRules::borrowedTitleKeys(m_library, m_borrowed.results());
    m_requestedKeys =
        FriendLibraryRules::requestedTitleKeys(m_library, m_environment.cloudSession.sentBorrowRequests());
    m_model->setBooks(FriendLibraryRules::displayBooks(m_sortedBooks, m_borrowedKeys, m_requestedKeys, m_availability,
                                                       m_search->text()));
    // Set before the accessible names below, as both views are named after the window title.
    setWindowTitle(FriendLibraryRules::navigationTitle(m_library));
    m_search->setPlaceholderText(FriendLibraryRules::searchPrompt(m_library));
    m_search->setAccessibleName(m_search->placeholderText());
    m_list->setAccessibleName(windowTitle());
    m_grid->setAccessibleName(windowTitle());
    refreshHeader();
    const bool covers = BookViewModeCases::current(m_environment.preferences) == BookViewMode::Covers;
    // The one header travels with the page that shows.
    QVBoxLayout *column = covers ? m_coversColumn : m_listColumn;
    // A widget has only one parent, so inserting the header here takes it out of the other page.
    // The comparison is with the page's content widget, which owns the column, and it keeps a
    // refresh on the same page from laying the header out again. The move precedes the switch, so
    // the new page never shows without its header.
    if (m_header->parentWidget() != column->parentWidget())
        column->insertWidget(0, m_header);
    m_pages->setCurrentWidget(covers ? m_coversPage : m_listPage);
    if (m_sheet)
        m_sheet->refresh();
}

// m_person is null when nobody matches the library. The Edit Friend action and the history button
// are then hidden, since both need a person to open.
void FriendLibraryDetailView::refreshHeader()
{
    m_editFriend->setVisible(m_person != nullptr);
    m_contact->setText(FriendLibraryRules::contactLine(m_library, m_person));
    const std::optional<QString> borrowing = FriendLibraryRules::borrowingLine(m_person);
    m_borrowing->setText(borrowing.value_or(QString()));
    m_borrowing->setVisible(borrowing.has_value());
    m_history->setVisible(m_person != nullptr);
    m_shared->setText(FriendLibraryRules::sharedSentence(m_library));
    m_noEmail->setVisible(!m_library.email());
}

// Gives the grid or the list itself, not the scroll area around it.
QWidget *FriendLibraryDetailView::currentPage() const
{
    return m_pages->currentWidget() == m_coversPage ? static_cast<QWidget *>(m_grid) : m_list;
}

QMessageBox *FriendLibraryDetailView::borrowAlert() const
{
    return m_alert;
}

FriendBookSheet *FriendLibraryDetailView::bookSheet() const
{
    return m_sheet;
}

// The common gate from a row to its book, used by the painted buttons, the screen reader, cell
// activation and the menus. Null for an invalid index and for a record that is no longer live.
FriendBook *FriendLibraryDetailView::bookAt(const QModelIndex &index) const
{
    const FriendDisplayBook *entry = m_model->entryAt(index);
    return entry && entry->book->isLive() ? entry->book : nullptr;
}

QMenu *FriendLibraryDetailView::bookMenu(FriendBook &book, bool cell, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("friendBookMenu"));
    // The handlers capture this pointer and check isLive() again, because the record can go away
    // while the menu is open.
    FriendBook *chosen = &book;
    const FriendDisplayBook marks = marksOf(book);
    // A borrowed book counts as not requested here: with both marks set, only the borrowed one is
    // kept. The rules for the offered actions get this form, while the sheet gets both marks.
    const FriendDisplayBook shown{chosen, marks.borrowed, !marks.borrowed && marks.requested};
    // A cell offers every action. A row's menu also holds the buttons the row paints, so the keyboard
    // (the menu key, Shift+F10) reaches them.
    if (FriendLibraryRules::offersAskToBorrow(m_library, shown)) {
        QAction *ask = menu->addAction(QStringLiteral("Ask to Borrow"));
        ask->setObjectName(QStringLiteral("askToBorrowAction"));
        connect(ask, &QAction::triggered, this, [this, chosen] {
            if (chosen->isLive() && m_library.email())
                m_actions->askToBorrow(*chosen, *m_library.email());
        });
    }
    if (cell || FriendLibraryRules::rowOffersBorrow(shown)) {
        QAction *borrow = menu->addAction(QStringLiteral("I Borrowed It"));
        borrow->setObjectName(QStringLiteral("borrowAction"));
        // Fixed when the menu is built: a menu opened during a borrow keeps this entry disabled
        // until it is opened again.
        borrow->setEnabled(!m_actions->borrowingBookID());
        connect(borrow, &QAction::triggered, this, [this, chosen] {
            if (chosen->isLive())
                m_actions->borrow(*chosen);
        });
    }
    if (!m_actions->isOnWishlist(book)) {
        QAction *wish = menu->addAction(QStringLiteral("Add to Wishlist"));
        wish->setObjectName(QStringLiteral("addToWishlistAction"));
        connect(wish, &QAction::triggered, this, [this, chosen] {
            if (chosen->isLive())
                m_actions->addToWishlist(*chosen);
        });
    }
    return menu;
}

// For item views Qt gives the requested position in viewport coordinates, so it fits indexAt()
// directly and is mapped to the screen from the viewport, not from the view.
void FriendLibraryDetailView::showContextMenu(QListView *view, const QPoint &position, bool cell)
{
    FriendBook *book = bookAt(view->indexAt(position));
    if (!book)
        return;
    QMenu *menu = bookMenu(*book, cell, this);
    // A row may offer nothing, for instance when the book is on the wishlist and neither button
    // applies. Such a menu is never shown, so it would never be closed and has to be deleted here.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(position));
}

// Only one sheet is open at a time: an earlier one is closed first, and a closed sheet deletes
// itself.
FriendBookSheet *FriendLibraryDetailView::openBookSheet(FriendBook &book)
{
    if (m_sheet)
        m_sheet->close();
    // The sheet asks for its marks through this pointer. marksOf() reads the title without a
    // check, which holds because FriendBookSheet::refresh() tests isLive() before asking.
    FriendBook *shown = &book;
    m_sheet = new FriendBookSheet(
        book, *m_actions, [this, shown] { return marksOf(*shown); }, m_environment.covers, this);
    m_sheet->open();
    return m_sheet;
}

void FriendLibraryDetailView::openFriendEditor()
{
    // The person is looked up again as the editor opens.
    Borrower *person = m_actions->matchedPerson();
    // Calls the stored opener, which the constructor sets to EditFriendSheet::open(). Nothing
    // happens when no person matches any more.
    if (person && m_friendEditorOpener)
        m_friendEditorOpener(*person, this);
}

void FriendLibraryDetailView::openHistory()
{
    Borrower *person = m_actions->matchedPerson();
    if (!person)
        return;
    // Outside a navigation stack there is nowhere to show the history. The view is created only
    // once a stack is found, so none is left without an owner.
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(new BorrowerDetailView(*person, m_environment));
}

void FriendLibraryDetailView::showBorrowAlert()
{
    if (m_alert)
        m_alert->close();
    const std::optional<QString> message = m_actions->borrowErrorMessage();
    QMessageBox *alert = OkAlert::make(this, QStringLiteral("friendLibraryBorrowAlert"), QMessageBox::Warning,
                                       QStringLiteral("Couldn’t Add to Both Libraries"),
                                       message && !message->isEmpty() ? *message : QStringLiteral("Please try again."));
    connect(alert, &QDialog::finished, this, [this] { m_actions->clearBorrowErrorMessage(); });
    m_alert = alert;
    // Shows the alert without waiting for an answer, so the borrowFailed signal that led here
    // returns at once.
    alert->open();
}

} // namespace tomekeeper
