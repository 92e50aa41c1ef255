/*
 * Shows the wishlist as a list or as cover grids, with an add card above, and turns clicks, menus
 * and drags into changes to books and folders. Those changes are not applied to the widgets
 * directly: the book query and the folders signal them, a rebuild is scheduled, and rows or grids
 * are made afresh from the current data. Since a book can leave the wishlist while a menu or
 * dialog is open, handlers hold its key and look it up again when they act. One layout is filled
 * at a time, and the list's drop highlight is changed on the existing rows.
 */
#include "views/wishlist/wishlistview.h"

#include "models/book.h"
#include "views/common/accessiblerows.h"
#include "views/common/bookgridcell.h"
#include "views/common/contentunavailableview.h"
#include "views/common/contextmenukey.h"
#include "views/common/coverimagecache.h"
#include "views/common/destructivequestion.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/quickaddbookfield.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/symbols.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/common/viewmodepicker.h"
#include "views/wishlist/wishlistdetailsheet.h"
#include "views/wishlist/wishlistdrop.h"
#include "views/wishlist/wishlistfoldergrid.h"
#include "views/wishlist/wishlistfolderheader.h"
#include "views/wishlist/wishlistfolders.h"
#include "views/wishlist/wishlistgridmodel.h"
#include "views/wishlist/wishlistitem.h"
#include "views/wishlist/wishlistrowdelegate.h"
#include "views/wishlist/wishlistrules.h"
#include "views/wishlist/wishlisttree.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tomekeeper {

// The query, the folders and the drop object are each built from the one before, so they must be
// initialised in this order. The widgets follow, then the connections, and a first rebuild fills
// the page.
WishlistView::WishlistView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_books(new LiveQuery<Book>(environment.context, WishlistRules::wishlistBooks(), this))
    , m_folders(new WishlistFolders(*m_books, environment.preferences, this))
    , m_drop(new WishlistDrop(*m_folders, this))
{
    setObjectName(QStringLiteral("wishlistView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The add card.
    auto *cardFrame = new QWidget(this);
    auto *cardFrameLayout = new QVBoxLayout(cardFrame);
    cardFrameLayout->setContentsMargins(16, 16, 16, 16);
    auto *card = new GlassCard(environment.preferences, 14, cardFrame);
    card->setObjectName(QStringLiteral("wishlistAddCard"));
    cardFrameLayout->addWidget(card);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    cardLayout->setSpacing(6);
    auto *heading = new QLabel(card);
    heading->setText(QStringLiteral("Add to Wishlist"));
    heading->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    heading->setStyleSheet(QStringLiteral("color: %1").arg(Theme::violet().name()));
    auto *headingRow = new QHBoxLayout;
    auto *sparkles = new QLabel(card);
    sparkles->setPixmap(Symbols::pixmap(QStringLiteral("sparkles"), 14, Theme::violet(), devicePixelRatioF()));
    headingRow->addWidget(sparkles);
    headingRow->addWidget(heading);
    headingRow->addStretch();
    cardLayout->addLayout(headingRow);

    m_quickAdd = new QuickAddBookField(
        QStringLiteral("Add a book you'd like to get..."),
        [this](const QString &title, const std::optional<QString> &author, const std::optional<QString> &genre,
               const std::optional<QByteArray> &cover) {
            // The new row is not made here: the insert changes the query's results, and
            // resultsChanged brings the rebuild.
            WishlistRules::addBook(m_environment.context, title, author, genre, cover);
        },
        card);
    m_quickAdd->setObjectName(QStringLiteral("wishlistQuickAdd"));
    m_quickAdd->textField()->setAccessibleName(QStringLiteral("Add to Wishlist"));
    heading->setBuddy(m_quickAdd->textField());
    cardLayout->addWidget(m_quickAdd);
    auto *hint = TextLabel::make(QStringLiteral("Even part of the title works — press Return to add."),
                                 Theme::TextStyle::Caption, TextLabel::Tone::Secondary, card);
    cardLayout->addWidget(hint);
    layout->addWidget(cardFrame);

    // The content.
    m_pages = new QStackedWidget(this);
    auto *unavailable = new ContentUnavailableView(
        QStringLiteral("sparkles"), QStringLiteral("Nothing on the Wishlist"),
        QStringLiteral("Add a title above to keep track of books you'd like for the library someday."));
    auto *emptyState = new EmptyStateCard(environment.preferences, unavailable);
    emptyState->setObjectName(QStringLiteral("wishlistEmptyState"));
    // The pages are addressed by number, so the order of these addWidget calls matters: 0 is the
    // empty state, 1 the list, 2 the covers.
    m_pages->addWidget(emptyState);
    m_list = new WishlistTree(
        *m_drop, [this](const QString &key) { openBook(key); }, this);
    m_list->setObjectName(QStringLiteral("wishlistList"));
    m_list->setAccessibleName(QStringLiteral("Wishlist"));
    // Column 0 carries a row's name and data, column 1 just the hint of an empty folder. Rows span
    // the first column over both, so the delegate gets the full width.
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setIndentation(0);
    m_list->setIconSize(QSize(16, 16));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    ContextMenuKey::install(m_list);
    auto *rows = new WishlistRowDelegate(
        environment.covers, [this](const QString &key, WishlistRowDelegate::Button button) { press(key, button); },
        m_list);
    m_list->setItemDelegate(rows);
    // The painted buttons are not widgets, so their names, actions and places are handed over here
    // for assistive tools. The rectangles come from the delegate's own geometry functions, so the
    // two share one layout. The action holds the key, not the index, because a rebuild replaces
    // the rows.
    AccessibleRows::attach(m_list, [this](const QModelIndex &index) {
        QList<AccessibleRows::Button> buttons;
        if (index.data(WishlistItem::KindRole).toInt() != WishlistItem::BookItem)
            return buttons;
        const QString key = index.data(WishlistItem::KeyRole).toString();
        const QRect row = WishlistRowDelegate::content(m_list->visualRect(index), index);
        for (WishlistRowDelegate::Button button :
             {WishlistRowDelegate::Button::FindOnAmazon, WishlistRowDelegate::Button::GotIt}) {
            buttons.append({WishlistRowDelegate::text(button), [this, key, button] { press(key, button); },
                            WishlistRowDelegate::buttonRect(row, button), true});
        }
        return buttons;
    });
    // A thumbnail can arrive after its row was painted; the whole viewport is repainted, since no
    // row is looked up for it.
    connect(&environment.covers, &CoverImageCache::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    StainedGlassBackground::clearScrollBackground(m_list);
    m_pages->addWidget(m_list);

    m_coversArea = new QScrollArea(this);
    m_coversArea->setObjectName(QStringLiteral("wishlistCovers"));
    m_coversArea->setAccessibleName(QStringLiteral("Wishlist"));
    m_coversArea->setWidgetResizable(true);
    m_coversArea->setFrameShape(QFrame::NoFrame);
    m_coversArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StainedGlassBackground::clearScrollBackground(m_coversArea);
    m_pages->addWidget(m_coversArea);
    ScrollOffsetReporter::attach(m_coversArea, environment.scrollState);
    layout->addWidget(m_pages, 1);

    m_picker = new ViewModePicker(environment.preferences, this);
    m_picker->setObjectName(QStringLiteral("wishlistViewModePicker"));
    auto *pickerAction = new QWidgetAction(this);
    pickerAction->setDefaultWidget(m_picker);
    addAction(pickerAction);
    connect(m_picker, &ViewModePicker::modeChanged, this, [this] { m_rebuild.schedule(); });

    // The point is in viewport coordinates, as itemAt expects, and is mapped from the viewport
    // too. A book gets its own menu, a header the folder menu and empty space the short one.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        QTreeWidgetItem *item = m_list->itemAt(point);
        const QPoint global = m_list->viewport()->mapToGlobal(point);
        if (item && item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::BookItem)
            return showMenuFor(item->data(0, WishlistItem::KeyRole).toString(), global);
        QMenu *menu = item ? folderMenu(item->data(0, WishlistItem::KeyRole).toString(), this) : blankSpaceMenu(this);
        // popup returns at once, so the menu has to delete itself on closing; otherwise each one
        // would live on as a child of this view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    });
    connect(m_list, &QTreeWidget::itemClicked, this, [this, rows](QTreeWidgetItem *item) {
        // The delegate sees the mouse release before itemClicked is emitted, so its flag already
        // tells whether a button was hit. Reading the flag also clears it, so one button click
        // holds back one opening. Clicks on headers open nothing.
        if (!rows->takeButtonClick() && item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::BookItem)
            openBook(item->data(0, WishlistItem::KeyRole).toString());
    });

    connect(m_books, &LiveQueryBase::resultsChanged, this, [this] { m_rebuild.schedule(); });
    connect(m_folders, &WishlistFolders::folderOrderChanged, this, [this] { m_rebuild.schedule(); });
    // Just a role is changed here, as a rebuild would throw the rows away while a drag is over
    // them. Every header is set, so the one left turns false in the same pass as the one entered
    // turns true.
    connect(m_drop, &WishlistDrop::dropHighlightChanged, this, [this] {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = m_list->topLevelItem(i);
            if (item->data(0, WishlistItem::KindRole).toInt() != WishlistItem::FolderItem)
                continue;
            item->setData(0, WishlistItem::HighlightRole,
                          m_drop->dropHighlight() == item->data(0, WishlistItem::KeyRole).toString());
        }
    });
    rebuild();
}

WishlistView::~WishlistView() = default;

bool WishlistView::showsEmptyState() const
{
    return m_pages->currentIndex() == 0;
}

// The iterator also visits children, since a filed book sits under its folder's header. In the
// covers layout the list is kept empty, so the result is null.
QTreeWidgetItem *WishlistView::itemForBook(const Book &book) const
{
    const QString key = WishlistDrop::bookPayload(book);
    for (QTreeWidgetItemIterator it(m_list); *it; ++it)
        if ((*it)->data(0, WishlistItem::KindRole).toInt() == WishlistItem::BookItem &&
            (*it)->data(0, WishlistItem::KeyRole).toString() == key)
            return *it;
    return nullptr;
}

// Headers are top-level rows, so their children need no search. The kind is compared too, because
// books and folders keep their keys in the same role.
QTreeWidgetItem *WishlistView::itemForFolder(const QString &folder) const
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->data(0, WishlistItem::KindRole).toInt() == WishlistItem::FolderItem &&
            item->data(0, WishlistItem::KeyRole).toString() == folder)
            return item;
    }
    return nullptr;
}

// Searches the query's current results, so a key whose book has left the wishlist gives null.
// Callers must test for that before they act.
Book *WishlistView::bookForKey(const QString &bookKey) const
{
    for (Book *book : m_books->results())
        if (WishlistDrop::bookPayload(*book) == bookKey)
            return book;
    return nullptr;
}

// The key is taken now and the search runs at each call, so the result can be null later even
// though a book was given. The function holds a pointer to this view and must not be called after
// the view is gone; the connections here name the view as their context and end with it.
std::function<Book *()> WishlistView::bookLookup(const Book &book) const
{
    // Menus and dialogs outlive a redraw; they find their book again by its identifier.
    return [this, key = WishlistDrop::bookPayload(book)] { return bookForKey(key); };
}

// Fills the layout chosen in the picker and empties the other. The list's rows are thrown away in
// both cases, so an item pointer from before the call is dead after it.
void WishlistView::rebuild()
{
    setWindowTitle(WishlistRules::navigationTitle(m_books->size()));
    const bool covers = m_picker->mode() == BookViewMode::Covers;
    // With no books page 0 is shown in both layouts, even if there are folders; with three books
    // it is page 2 for covers and page 1 for the list.
    m_pages->setCurrentIndex(m_books->size() == 0 ? 0 : covers ? 2 : 1);
    if (covers) {
        rebuildCovers();
        m_list->clear();
        return;
    }
    if (m_coversArea->widget())
        delete m_coversArea->takeWidget();

    m_list->clear();
    auto bookItem = [](const Book &book) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, book.title());
        item->setFont(0, Theme::font(Theme::TextStyle::Headline));
        if (book.author() && !book.author()->isEmpty())
            item->setData(0, WishlistItem::AuthorRole, *book.author());
        if (const auto cover = book.coverImageData())
            item->setData(0, WishlistItem::CoverRole, *cover);
        item->setData(0, WishlistItem::KindRole, WishlistItem::BookItem);
        // This key is also the text a dragged book carries: WishlistTree::mimeData passes it on
        // unchanged.
        item->setData(0, WishlistItem::KeyRole, WishlistDrop::bookPayload(book));
        item->setData(0, Qt::AccessibleTextRole, WishlistItem::spokenText(book));
        // The buttons are painted; their actions are also in the row's menu.
        item->setData(
            0, Qt::AccessibleDescriptionRole,
            QStringLiteral("Buttons: %1, %2").arg(WishlistItem::findOnAmazonText(), WishlistItem::gotItText()));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        return item;
    };
    for (Book *book : m_folders->books(std::nullopt)) {
        QTreeWidgetItem *item = bookItem(*book);
        m_list->addTopLevelItem(item);
        // The span is set through the tree, so the call has no effect before the item has been
        // added.
        item->setFirstColumnSpanned(true);
    }
    for (const QString &folder : m_folders->folders()) {
        const std::vector<Book *> books = m_folders->books(folder);
        auto *header = new QTreeWidgetItem;
        header->setText(0, folder);
        if (books.empty())
            header->setText(1, WishlistItem::emptyFolderHint());
        header->setData(0, WishlistItem::KindRole, WishlistItem::FolderItem);
        header->setData(0, WishlistItem::KeyRole, folder);
        // The hint stands in a second column, so it is joined to the folder name here and a screen
        // reader gets both as one text.
        header->setData(0, Qt::AccessibleTextRole,
                        books.empty() ? folder + u' ' + WishlistItem::emptyFolderHint() : folder);
        // A new header knows nothing of a drag in progress, so it takes the highlight over from
        // m_drop; the signal reports later changes, not the present state.
        header->setData(0, WishlistItem::HighlightRole, m_drop->dropHighlight() == folder);
        header->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        m_list->addTopLevelItem(header);
        header->setFirstColumnSpanned(true);
        for (Book *book : books) {
            QTreeWidgetItem *item = bookItem(*book);
            header->addChild(item);
            item->setFirstColumnSpanned(true);
        }
        // New items start collapsed and setItemsExpandable(false) keeps the user from opening
        // them, so without this a folder's books would stay hidden.
        header->setExpanded(true);
    }
}

// Builds the page in a new content widget and swaps it in at the end: the unfiled books first,
// then a header and a grid for each folder. Models, grids and headers are children of content, so
// deleting the old content removes them with it.
void WishlistView::rebuildCovers()
{
    // Read before the swap, because setWidget puts the scroll bars back to 0.
    const int scrolled = m_coversArea->verticalScrollBar()->value();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("wishlistCoversContent"));
    content->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(content, &QWidget::customContextMenuRequested, this, [this, content](const QPoint &point) {
        QMenu *menu = blankSpaceMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(content->mapToGlobal(point));
    });
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    // Makes one section: a model filled from the books and a grid over it. No folder means the
    // unfiled section, which is named “Wishlist” for screen readers. With no books the grid is
    // made all the same.
    auto addGrid = [this, content, stack](const std::vector<Book *> &books, const std::optional<QString> &folder) {
        auto *model = new WishlistGridModel(content);
        for (const Book *book : books) {
            auto *item = new QStandardItem(book->title());
            if (const auto cover = book->coverImageData())
                item->setData(*cover, BookGridCell::CoverDataRole);
            if (book->author())
                item->setData(*book->author(), BookGridCell::SubtitleRole);
            item->setData(Theme::secondaryText(palette()), BookGridCell::StatusColorRole);
            item->setData(WishlistDrop::bookPayload(*book), WishlistItem::KeyRole);
            item->setData(WishlistItem::spokenText(*book), Qt::AccessibleTextRole);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            model->appendRow(item);
        }
        auto *grid = new WishlistFolderGrid(
            m_environment.preferences, m_environment.covers, *m_drop, folder,
            [this](const QString &key) { openBook(key); }, content);
        StainedGlassBackground::clearScrollBackground(grid);
        grid->setObjectName(folder ? QStringLiteral("wishlistFolderGrid") : QStringLiteral("wishlistUnfiledGrid"));
        grid->setAccessibleName(folder.value_or(QStringLiteral("Wishlist")));
        grid->setModel(model);
        connect(grid, &QAbstractItemView::clicked, this,
                [this](const QModelIndex &index) { openBook(index.data(WishlistItem::KeyRole).toString()); });
        connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &point) {
            const QModelIndex index = grid->indexAt(point);
            const QPoint global = grid->viewport()->mapToGlobal(point);
            if (index.isValid())
                return showMenuFor(index.data(WishlistItem::KeyRole).toString(), global);
            QMenu *menu = blankSpaceMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(global);
        });
        stack->addWidget(grid);
    };

    addGrid(m_folders->books(std::nullopt), std::nullopt);
    for (const QString &folder : m_folders->folders()) {
        const std::vector<Book *> books = m_folders->books(folder);
        stack->addSpacing(10);
        auto *header = new WishlistFolderHeader(folder, books.empty(), *m_drop, content);
        connect(header, &QWidget::customContextMenuRequested, this, [this, header, folder](const QPoint &point) {
            QMenu *menu = folderMenu(folder, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(header->mapToGlobal(point));
        });
        stack->addWidget(header);
        addGrid(books, folder);
    }
    stack->addStretch();
    // takeWidget gives up ownership, so the old content must be deleted here; on the first showing
    // it is null and delete does nothing. No pointer to an old grid or header may be kept across
    // this line.
    delete m_coversArea->takeWidget();
    m_coversArea->setWidget(content);
    // The scroll area fills what it holds; the backdrop shows through instead.
    content->setAutoFillBackground(false);
    // setValue keeps within the range: with a maximum of 600, a former offset of 900 becomes 600.
    m_coversArea->verticalScrollBar()->setValue(scrolled);
}

void WishlistView::showMenuFor(const QString &bookKey, const QPoint &globalPosition)
{
    Book *book = bookForKey(bookKey);
    if (!book)
        return;
    QMenu *menu = bookMenu(*book, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// Shared by the delegate's painted buttons and their accessible counterparts. Got It does not
// remove the row itself: the book drops out of the query and the next rebuild leaves it out.
void WishlistView::press(const QString &bookKey, WishlistRowDelegate::Button button)
{
    Book *book = bookForKey(bookKey);
    if (!book)
        return;
    if (button == WishlistRowDelegate::Button::GotIt)
        WishlistRules::gotIt(*book);
    else
        WishlistRules::openOnAmazon(*book);
}

void WishlistView::openBook(const QString &bookKey)
{
    if (Book *book = bookForKey(bookKey))
        openDetail(*book);
}

// Shows the folders and the check mark as they are when the menu is built. The actions go through
// target instead of book, since the reference may no longer be valid when one is triggered. The
// caller shows the menu and sees to its deletion.
QMenu *WishlistView::bookMenu(Book &book, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const auto target = bookLookup(book);
    QMenu *move = menu->addMenu(QStringLiteral("Move to Folder"));
    const QStringList folders = m_folders->folders();
    for (const QString &folder : folders) {
        QAction *entry = move->addAction(folder);
        if (WishlistFolders::isInFolder(book, folder)) {
            entry->setIcon(Symbols::icon(QStringLiteral("checkmark")));
            // Checked, so a screen reader says which folder holds the book; the icon shows it.
            entry->setCheckable(true);
            entry->setChecked(true);
        }
        connect(entry, &QAction::triggered, this, [target, folder] {
            if (Book *t = target())
                t->setWishlistFolder(folder);
        });
    }
    if (!folders.isEmpty())
        move->addSeparator();
    connect(move->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this, [this, target] {
        if (Book *t = target())
            askForNewFolder(t);
    });
    // An unfiled book has no folder to leave, so the entry is left out rather than disabled.
    if (book.wishlistFolder()) {
        connect(move->addAction(QStringLiteral("Remove from Folder")), &QAction::triggered, this, [target] {
            if (Book *t = target())
                t->setWishlistFolder(std::nullopt);
        });
    }
    connect(menu->addAction(QStringLiteral("Got It — Add to Library")), &QAction::triggered, this, [target] {
        if (Book *t = target())
            WishlistRules::gotIt(*t);
    });
    connect(menu->addAction(QStringLiteral("Find on Amazon")), &QAction::triggered, this, [target] {
        if (Book *t = target())
            WishlistRules::openOnAmazon(*t);
    });
    QAction *remove = menu->addAction(QStringLiteral("Remove from Wishlist"));
    remove->setIcon(Symbols::icon(QStringLiteral("trash"), Theme::ruby()));
    connect(remove, &QAction::triggered, this, [this, target] {
        if (Book *t = target())
            askToRemove(*t);
    });
    return menu;
}

QMenu *WishlistView::folderMenu(const QString &folder, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("Rename Folder...")), &QAction::triggered, this,
            [this, folder] { askToRenameFolder(folder); });
    connect(menu->addAction(QStringLiteral("Delete Folder")), &QAction::triggered, this,
            [this, folder] { m_folders->deleteFolder(folder); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this,
            [this] { askForNewFolder(nullptr); });
    return menu;
}

QMenu *WishlistView::blankSpaceMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    connect(menu->addAction(QStringLiteral("New Folder...")), &QAction::triggered, this,
            [this] { askForNewFolder(nullptr); });
    return menu;
}

// filing is the book to move into the new folder, or null when there is none. The dialog does not
// block, so the pointer is used now just for the message and the lookup, and the book is searched
// again when the name is confirmed.
void WishlistView::askForNewFolder(Book *filing)
{
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("newFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("New Folder"));
    dialog->setLabelText(WishlistRules::newFolderMessage(filing));
    dialog->setTextValue({});
    dialog->setOkButtonText(QStringLiteral("Create"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    if (auto *field = dialog->findChild<QLineEdit *>()) {
        field->setPlaceholderText(WishlistItem::folderPrompt());
        field->setAccessibleName(WishlistItem::folderPrompt());
    }
    const std::function<Book *()> target = filing ? bookLookup(*filing) : [] { return static_cast<Book *>(nullptr); };
    // Emitted on Create but not on Cancel. If the book has left the wishlist meanwhile,
    // createFolder still runs, with null for the book.
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, target](const QString &name) { m_folders->createFolder(name, target()); });
    dialog->open();
}

// The old name is copied when the dialog opens and goes to renameFolder together with the new one.
// The text is passed on as typed, with no check here for an empty or unchanged name.
void WishlistView::askToRenameFolder(const QString &folder)
{
    auto *dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("renameFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(QStringLiteral("Rename Folder"));
    // The alert has no message: its title stands where the message would, as a heading, since a window
    // title is not always shown.
    dialog->setLabelText(dialog->windowTitle());
    if (auto *heading = dialog->findChild<QLabel *>())
        heading->setFont(Theme::font(Theme::TextStyle::Headline));
    dialog->setTextValue(folder);
    dialog->setOkButtonText(QStringLiteral("Rename"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    if (auto *field = dialog->findChild<QLineEdit *>()) {
        field->setPlaceholderText(WishlistItem::folderPrompt());
        field->setAccessibleName(WishlistItem::folderPrompt());
    }
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this, folder](const QString &name) { m_folders->renameFolder(folder, name); });
    dialog->open();
}

// open returns at once, and the book is removed when the question's action button is clicked. It
// is looked up again then, so nothing happens if it has left the wishlist in the meantime.
void WishlistView::askToRemove(Book &book)
{
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("removeFromWishlistConfirmation"), WishlistRules::removeConfirmationTitle(book), QString(),
        QStringLiteral("Remove"), QStringLiteral("removeButton"));
    const auto target = bookLookup(book);
    connect(question.action, &QPushButton::clicked, this, [this, target] {
        if (Book *t = target())
            WishlistRules::removeFromWishlist(*t, m_environment.context);
    });
    question.box->open();
}

// The sheet gets the book itself and target to find it again later. Its requests for a new folder
// or a removal come back here as signals, so they use the same dialogs as the context menu.
void WishlistView::openDetail(Book &book)
{
    const auto target = bookLookup(book);
    auto *sheet = new WishlistDetailSheet(book, target, m_environment.covers, *m_folders, this);
    connect(sheet, &WishlistDetailSheet::newFolderRequested, this, [this, target] {
        if (Book *t = target())
            askForNewFolder(t);
    });
    connect(sheet, &WishlistDetailSheet::removeRequested, this, [this, target] {
        if (Book *t = target())
            askToRemove(*t);
    });
    sheet->open();
}

} // namespace tomekeeper
