/*
 * Builds the Lent Out screen and carries out what its cards offer. Callbacks give the model its
 * buttons and badges from the shared loan store, and the same rows set the height of the grid
 * cells. Card clicks, screen-reader buttons and the context menu all end in openBook or perform,
 * which act on the local loan or go through the store. Model reloads come back through refresh,
 * and banner changes through refreshBanner, so the widgets both of them touch must exist before
 * the constructor calls them.
 */
#include "views/lentout/checkedoutview.h"

#include "models/book.h"
#include "models/loan.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "store/modelcontext.h"
#include "views/allbooks/bookdetailssheet.h"
#include "views/allbooks/bookdetailview.h"
#include "views/common/accessiblerows.h"
#include "views/common/contentunavailableview.h"
#include "views/common/contextmenukey.h"
#include "views/common/coverimagecache.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/loanbadges.h"
#include "views/common/loanreturn.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/sharedloanscreen.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/common/undobanner.h"
#include "views/lentout/checkedoutcarddelegate.h"
#include "views/lentout/checkedoutgridview.h"
#include "views/lentout/checkedoutmodel.h"
#include "views/lentout/checkedoutrules.h"
#include "views/lentout/loanactionpolicy.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tomekeeper {

CheckedOutView::CheckedOutView(const ViewEnvironment &environment, std::function<void()> openProfile, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_openProfile(std::move(openProfile))
    , m_bookScreen(
          [](Book &book, const ViewEnvironment &shared) -> QWidget * { return new BookDetailView(shared, book); })
    , m_model(new CheckedOutModel(environment.context, this))
    , m_delegate(new CheckedOutCardDelegate(environment.preferences, environment.covers, this))
    , m_banner(new UndoBanner(CheckedOutRules::undoLifetime, this))
{
    setObjectName(QStringLiteral("checkedOutView"));
    // The callback reads the store and the session at the moment of asking, so it never has to be
    // set again when either changes. What is already on screen does need a repaint, though.
    m_model->setActionRows([this](const Loan &loan) {
        const SharedLoanStore &store = m_environment.sharedLoanStore;
        return CheckedOutRules::actionRow(loan, store.loan(loan.cloudLoanID()), m_environment.cloudSession.isSignedIn(),
                                          store.actionLoanID(), store.isSharing(loan.id()));
    });
    m_model->setSharedStatuses([this](const Loan &loan) -> std::optional<SharedLoanStatus> {
        if (const std::optional<SharedLoan> shared = m_environment.sharedLoanStore.loan(loan.cloudLoanID()))
            return shared->status;
        return std::nullopt;
    });
    SharedLoanScreen::attach(*this, environment, QStringLiteral("Lent Out"));
    // A store change can add or remove buttons, so the cell height is worked out again. The
    // repaint is needed as well: relayout leaves the grid alone when its size stays the same, as
    // when a button is only disabled.
    connect(&environment.sharedLoanStore, &SharedLoanStore::changed, this, [this] {
        m_list->relayout();
        m_list->viewport()->update();
    });

    // A book deleted from its own details closes them.
    connect(&environment.context, &ModelContext::changed, this, [this] {
        // The sheet shows the deleted book, so it must not stay open over it. Deleting some other
        // book leaves it alone.
        if (m_detailsSheet && m_selectedBook && m_selectedBook->isDeleted())
            m_detailsSheet->close();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_listPage = new QWidget(m_pages);
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);

    // The overdue count, in ruby with its symbol, over the cards.
    m_overdueRow = new QWidget(m_listPage);
    auto *overdueLayout = new QHBoxLayout(m_overdueRow);
    // The side margins come to 18, two more than the cards have. The bottom margin is 0 because
    // refresh gives the grid its own gap under this row.
    overdueLayout->setContentsMargins(CheckedOutGridView::padding + 2, CheckedOutGridView::padding,
                                      CheckedOutGridView::padding + 2, 0);
    overdueLayout->setSpacing(6);
    const QFont headline = Theme::font(Theme::TextStyle::Headline);
    auto *overdueSymbol = new QLabel(m_overdueRow);
    const int symbolSize = QFontMetrics(headline).height() - 2;
    overdueSymbol->setPixmap(
        Symbols::pixmap(QStringLiteral("exclamationmark.circle.fill"), symbolSize, Theme::ruby(), devicePixelRatioF()));
    overdueLayout->addWidget(overdueSymbol);
    m_overdue = new QLabel(m_overdueRow);
    m_overdue->setObjectName(QStringLiteral("overdueLabel"));
    m_overdue->setFont(headline);
    m_overdue->setTextFormat(Qt::PlainText);
    {
        QPalette palette = m_overdue->palette();
        palette.setColor(QPalette::WindowText, Theme::ruby());
        m_overdue->setPalette(palette);
    }
    overdueLayout->addWidget(m_overdue);
    overdueLayout->addStretch(1);
    listLayout->addWidget(m_overdueRow);

    m_list = new CheckedOutGridView(m_listPage);
    m_list->setObjectName(QStringLiteral("checkedOutList"));
    m_list->setAccessibleName(QStringLiteral("Lent Out"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Without tracking, Qt sends move events only while a mouse button is held down.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid calls this again on every relayout, so it must stay cheap for long lists. If 500
    // loans offer just Return and 3 also offer Send to Friend, cardHeight runs three times: once
    // for no row and once for each distinct row.
    m_list->setCardHeight([this](int cardWidth) {
        // Every cell is as tall as the tallest card; cards differ only by their few kinds of action row.
        std::vector<std::optional<CheckedOutRules::ActionRow>> kinds{std::nullopt};
        int height = CheckedOutCardDelegate::cardHeight(cardWidth, std::nullopt);
        for (const Loan *loan : m_model->loans()) {
            std::optional<CheckedOutRules::ActionRow> row = m_model->actionRow(*loan);
            // Two rows are the same kind when both are absent, or when both are present with equal
            // buttons and progress. Presence is compared first, so the row is read only when it is
            // there.
            const auto same = [&](const std::optional<CheckedOutRules::ActionRow> &kind) {
                return kind.has_value() == row.has_value() &&
                       (!kind || (kind->buttons == row->buttons && kind->showsProgress == row->showsProgress));
            };
            if (std::none_of(kinds.begin(), kinds.end(), same)) {
                height = std::max(height, CheckedOutCardDelegate::cardHeight(cardWidth, row));
                kinds.push_back(std::move(row));
            }
        }
        return height;
    });
    // The delegate paints its buttons, so there are no child widgets for a screen reader to find.
    // These elements stand in for them, using the delegate's own geometry so that they lie where
    // the buttons are drawn.
    AccessibleRows::attach(m_list, [this](const QModelIndex &index) {
        QList<AccessibleRows::Button> buttons;
        Loan *loan = m_model->loanAt(index.row());
        if (!loan)
            return buttons;
        const std::optional<CheckedOutRules::ActionRow> row = m_model->actionRow(*loan);
        const CheckedOutCardDelegate::Geometry parts = CheckedOutCardDelegate::geometry(m_list->visualRect(index), row);
        // Disabled when the loan has no book, since openBook would then return without doing
        // anything.
        buttons.append({CheckedOutRules::detailsAccessibilityLabel(*loan), [this, loan] { openBook(*loan); },
                        parts.book, loan->book() != nullptr});
        if (const std::optional<SharedLoanStatus> status = m_model->sharedStatus(*loan))
            buttons.append(LoanBadge::pairAccessibleElements(*status, parts.lendLine));
        if (row) {
            for (size_t i = 0; i < row->buttons.size(); ++i) {
                const CheckedOutRules::ActionButton &button = row->buttons[i];
                // The action is copied into the callback because the row it comes from is gone
                // when this function returns. A button without a rectangle in the geometry gets an
                // empty one instead of a read past the end.
                buttons.append({button.label, [this, loan, kind = button.action] { perform(*loan, kind); },
                                i < parts.buttons.size() ? parts.buttons[i] : QRect(), button.enabled});
            }
        }
        return buttons;
    });
    StainedGlassBackground::clearScrollBackground(m_list);
    ScrollOffsetReporter::attach(m_list, environment.scrollState);
    Theme::repaintOnStyleChange(m_list->viewport(), environment.preferences);
    // Both need the filter: key presses reach the list, which holds the focus, while a right click
    // reaches the viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    listLayout->addWidget(m_list, 1);
    m_pages->addWidget(m_listPage);

    m_emptyPage = buildEmptyState();
    m_pages->addWidget(m_emptyPage);

    // Keyboard: Enter opens the book; the context menu (its key, or Shift+F10) holds every button.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (Loan *loan = m_model->loanAt(index.row()))
            openBook(*loan);
    });
    connect(m_delegate, &CheckedOutCardDelegate::bookActivated, this, [this](Loan *loan) { openBook(*loan); });
    connect(m_delegate, &CheckedOutCardDelegate::actionActivated, this,
            [this](Loan *loan, CheckedOutRules::CardAction action) { perform(*loan, action); });

    m_bannerBar = new GlassCard(environment.preferences, 12, this);
    m_bannerBar->setObjectName(QStringLiteral("undoBanner"));
    static_cast<GlassCard *>(m_bannerBar)->setFloating(true);
    auto *bannerLayout = new QHBoxLayout(m_bannerBar);
    bannerLayout->setContentsMargins(10, 10, 10, 10);
    m_bannerText = new QLabel(m_bannerBar);
    m_bannerText->setObjectName(QStringLiteral("undoBannerText"));
    // The text contains a book title, and QLabel would otherwise guess from its characters whether
    // to read it as rich text.
    m_bannerText->setTextFormat(Qt::PlainText);
    bannerLayout->addWidget(m_bannerText, 1);
    auto *undo = new SubtleButton(QStringLiteral("Undo"), {Theme::sapphire(), false, false}, m_bannerBar);
    undo->setObjectName(QStringLiteral("undoButton"));
    undo->setAccessibleName(QStringLiteral("Undo"));
    connect(undo, &QPushButton::clicked, this, &CheckedOutView::undoReturn);
    bannerLayout->addWidget(undo);
    layout->addWidget(m_bannerBar);

    connect(m_model, &CheckedOutModel::reloaded, this, &CheckedOutView::refresh);
    // Covers decode off the main thread; the cards are drawn again once one is in.
    connect(&environment.covers, &CoverImageCache::thumbnailReady, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(m_banner, &UndoBanner::changed, this, &CheckedOutView::refreshBanner);
    // The model sorted its loans in its own constructor, before the connection above existed, so
    // the first fill has to be asked for here.
    refresh();
    refreshBanner();
}

CheckedOutView::~CheckedOutView() = default;

// Call this only after m_pages is made, because the finished card becomes its child. The divider,
// quotation and reference follow the message in the order they are added.
QWidget *CheckedOutView::buildEmptyState()
{
    const CheckedOutRules::EmptyState empty = CheckedOutRules::emptyState();
    auto *placeholder = new ContentUnavailableView(empty.symbol, empty.title, empty.message);
    placeholder->setObjectName(QStringLiteral("checkedOutEmptyState"));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setMaximumWidth(280);
    divider->setMinimumWidth(120);
    placeholder->addAction(divider);
    auto *quotation = new QLabel(empty.quotation);
    quotation->setObjectName(QStringLiteral("emptyQuotation"));
    quotation->setFont(Theme::serifFont(19, QFont::Normal, true));
    quotation->setWordWrap(true);
    quotation->setAlignment(Qt::AlignCenter);
    placeholder->addAction(quotation);
    auto *reference = new QLabel(empty.reference);
    reference->setObjectName(QStringLiteral("emptyReference"));
    QFont referenceFont = Theme::serifFont(14);
    referenceFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    reference->setFont(referenceFont);
    QPalette palette = reference->palette();
    palette.setColor(QPalette::WindowText, Theme::amber());
    reference->setPalette(palette);
    placeholder->addAction(reference);
    return new EmptyStateCard(m_environment.preferences, placeholder, m_pages);
}

// Brings everything that depends on the set of loans up to date after a reload. Whether a loan is
// overdue depends on the clock, so a new day shows here only once the model has reloaded.
void CheckedOutView::refresh()
{
    const qsizetype open = m_model->openCount();
    setWindowTitle(CheckedOutRules::title(open));
    const qsizetype overdue = CheckedOutRules::overdueCount(m_model->loans());
    m_overdueRow->setVisible(overdue > 0);
    m_overdue->setText(CheckedOutRules::overdueLabel(overdue));
    // With the overdue row on top, the cards follow after the usual 14 between cards; without it
    // they need the full 16 from the edge. The padding is set before the relayout, which measures
    // the viewport.
    m_list->setTopPadding(overdue > 0 ? CheckedOutGridView::spacing : CheckedOutGridView::padding);
    m_list->relayout();
    // Returning the last open loan brings up the empty page, and undoing that return switches back
    // to the list.
    m_pages->setCurrentWidget(open == 0 ? m_emptyPage : m_listPage);
}

void CheckedOutView::refreshBanner()
{
    // The cast is valid only as long as every item handed to this banner is a Loan. No item means
    // that there is nothing to undo, and the bar is hidden.
    auto *loan = static_cast<Loan *>(m_banner->item());
    m_bannerBar->setVisible(loan != nullptr);
    if (loan)
        m_bannerText->setText(CheckedOutRules::undoBannerText(*loan));
}

void CheckedOutView::returnLoan(Loan &loan)
{
    LoanReturn::markReturned(loan, m_environment.lending, *m_banner);
}

void CheckedOutView::undoReturn()
{
    // The loan is taken from the banner at the time of the click, so Undo applies to the item it
    // holds then. If the item has already gone, the click does nothing.
    auto *loan = static_cast<Loan *>(m_banner->item());
    if (!loan)
        return;
    LoanReturn::undo(*loan, m_environment.lending, *m_banner);
}

// Each case checks its conditions again instead of relying on the button having been offered,
// because a menu can stay open while the store, the session or the loan changes.
void CheckedOutView::perform(Loan &loan, CheckedOutRules::CardAction action)
{
    using CardAction = CheckedOutRules::CardAction;
    switch (action) {
    case CardAction::Return:
        // A loan tied to a shared one must not be closed here alone, so the policy that chose the
        // button decides once more.
        if (LoanActionPolicy::allowsLocalReturn(loan.cloudLoanID()))
            returnLoan(loan);
        return;
    case CardAction::MarkReturned:
        markSharedReturned(loan);
        return;
    case CardAction::SendToFriend:
        // Signing out, or a contact without an e-mail address, leaves no address to send to, and
        // the click is dropped.
        if (const std::optional<QString> email =
                CheckedOutRules::friendEmail(loan, m_environment.cloudSession.isSignedIn()))
            m_environment.sharedLoanStore.shareLocalLoan(loan, *email, m_environment.context);
        return;
    case CardAction::AskForItBack:
        // The request needs the cached shared loan itself, so nothing is sent once the cache no
        // longer holds it.
        if (const std::optional<SharedLoan> shared = m_environment.sharedLoanStore.loan(loan.cloudLoanID()))
            m_environment.sharedLoanStore.requestReturn(*shared, m_environment.context);
        return;
    }
}

// Works in two steps: the shared loan is marked returned first, and the local loan is closed from
// the callback. If the shared loan does not turn out to be back, the local one stays open and its
// card remains in the list.
void CheckedOutView::markSharedReturned(Loan &loan)
{
    SharedLoanStore &store = m_environment.sharedLoanStore;
    const std::optional<SharedLoan> shared = store.loan(loan.cloudLoanID());
    if (!shared)
        return;
    // Only a shared loan that is back closes the local one.
    QPointer<CheckedOutView> self(this);
    // The callback may run after this function has ended, so it keeps its own copy of the id
    // instead of pointing at the local variable. The guarded pointer turns null if the screen is
    // destroyed in the meantime.
    store.markReturned(*shared, m_environment.context, [self, &loan, id = shared->id] {
        // self has to be tested first, as the store and the lending service are reached through
        // it.
        if (self && !loan.isDeleted() && self->m_environment.sharedLoanStore.isBackAfterReturn(id))
            self->m_environment.lending.returnLoan(loan);
    });
}

// Takes its entries from the same action row as the card, so labels, order and enabled states
// agree with the painted buttons. For a local loan with one button it holds the details entry, a
// separator and Return.
QMenu *CheckedOutView::contextMenu(Loan &loan, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("checkedOutCardMenu"));
    QAction *details = menu->addAction(CheckedOutRules::detailsAccessibilityLabel(loan));
    details->setEnabled(loan.book() != nullptr);
    connect(details, &QAction::triggered, this, [this, &loan] { openBook(loan); });
    if (const std::optional<CheckedOutRules::ActionRow> row = m_model->actionRow(loan)) {
        menu->addSeparator();
        for (const CheckedOutRules::ActionButton &button : row->buttons) {
            QAction *action = menu->addAction(button.label);
            action->setEnabled(button.enabled);
            if (button.action == CheckedOutRules::CardAction::MarkReturned)
                action->setToolTip(CheckedOutRules::markReturnedHelp());
            connect(action, &QAction::triggered, this, [this, &loan, kind = button.action] { perform(loan, kind); });
        }
    }
    return menu;
}

bool CheckedOutView::eventFilter(QObject *watched, QEvent *event)
{
    // Let through everything but the two menu triggers, and those too when they are meant for some
    // other widget.
    const bool menuEvent = event->type() == QEvent::ContextMenu;
    // The menu keys open the context menu where the platform does not turn them into one itself.
    const bool menuKey = event->type() == QEvent::KeyPress && ContextMenuKey::matches(*static_cast<QKeyEvent *>(event));
    if ((!menuEvent && !menuKey) || (watched != m_list && watched != m_list->viewport()))
        return QWidget::eventFilter(watched, event);
    // From the mouse, the card under the pointer; from the keyboard, the current card.
    const bool byMouse = menuEvent && watched == m_list->viewport() &&
                         static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Mouse;
    // The position is in viewport coordinates, which is what indexAt expects and what the mapping
    // to the screen below starts from.
    const QPoint pointer = byMouse ? static_cast<QContextMenuEvent *>(event)->pos() : QPoint();
    const QModelIndex index = byMouse ? m_list->indexAt(pointer) : m_list->currentIndex();
    Loan *loan = m_model->loanAt(index.row());
    // Over empty space, or with no current card, the index is invalid and its row is -1, so there
    // is no loan. A context menu event is then swallowed, while a key press goes on to the list.
    if (!loan)
        return menuEvent;
    // Makes the card current, so the selection shows which loan the menu belongs to, also after a
    // right click on another card.
    m_list->setCurrentIndex(index);
    // The menu runs until the user picks or dismisses it and is deleted on return. With the view
    // as its only owner, a menu from each opening would pile up until the screen closed.
    const std::unique_ptr<QMenu> menu(contextMenu(*loan, this));
    menu->exec(m_list->viewport()->mapToGlobal(byMouse ? pointer : m_list->visualRect(index).center()));
    return true;
}

void CheckedOutView::openBook(Loan &loan)
{
    Book *book = loan.book();
    if (!book)
        return;
    // The signal goes out for every loan that has a book, even when no m_bookScreen is set and no
    // sheet opens.
    emit bookRequested(book);
    if (!m_bookScreen)
        return;
    // The earlier sheet is closed before the new book is stored, because its finished handler
    // clears m_selectedBook. In the other order, the new book would be wiped at once and its
    // deletion would no longer close the sheet.
    if (m_detailsSheet)
        m_detailsSheet->close();
    m_selectedBook = book;
    auto *sheet = new BookDetailsSheet(m_bookScreen(*book, m_environment), this);
    m_detailsSheet = sheet;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // A sheet that finishes after another has taken its place must not clear the book of the
        // newer one.
        if (m_detailsSheet == sheet)
            m_selectedBook = nullptr;
    });
    sheet->open();
}

} // namespace tomekeeper
