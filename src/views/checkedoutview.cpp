/*
 * Shows the open loans as a list of cards or, when there are none, an empty-state page, with a bar
 * beneath that can undo a return. Texts and page choice follow the model: its reloaded signal runs
 * refresh(), which reads the counts anew. The bar follows m_banner in the same way through
 * refreshBanner(). Actions on a card end in openBook() or returnLoan(), neither of which touches
 * the list itself; a changed list comes back through the model.
 */
#include "views/checkedoutview.h"

#include "models/book.h"
#include "models/loan.h"
#include "views/bookdetailview.h"
#include "views/checkedoutcarddelegate.h"
#include "views/checkedoutmodel.h"
#include "views/checkedoutrules.h"
#include "views/common/contentunavailableview.h"
#include "views/common/coverimagecache.h"
#include "views/common/emptystatecard.h"
#include "views/common/glasscard.h"
#include "views/common/navigationstack.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/subtlebutton.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/loanactionpolicy.h"
#include "views/loanreturn.h"
#include "views/undobanner.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tomekeeper {

// Creates the model and delegate before the widgets that use them, and calls refresh() and
// refreshBanner() last, because those two use the labels, pages and bar created here.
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
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_listPage = new QWidget(m_pages);
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(16, 16, 16, 16);
    listLayout->setSpacing(14);
    m_title = new QLabel(m_listPage);
    m_title->setObjectName(QStringLiteral("checkedOutTitle"));
    m_title->setFont(Theme::font(Theme::TextStyle::Title, QFont::Bold));
    listLayout->addWidget(m_title);
    m_overdue = new QLabel(m_listPage);
    m_overdue->setObjectName(QStringLiteral("overdueLabel"));
    m_overdue->setFont(Theme::font(Theme::TextStyle::Headline));
    m_overdue->setContentsMargins(2, 0, 2, 0);
    m_overdue->setTextFormat(Qt::PlainText);
    {
        QPalette palette = m_overdue->palette();
        palette.setColor(QPalette::WindowText, Theme::ruby());
        m_overdue->setPalette(palette);
    }
    listLayout->addWidget(m_overdue);

    m_list = new QListView(m_listPage);
    m_list->setObjectName(QStringLiteral("checkedOutList"));
    m_list->setAccessibleName(QStringLiteral("Lent Out"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the list measure one card and use its size for the rest, so the delegate must give each
    // card the same size.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    StainedGlassBackground::clearScrollBackground(m_list);
    listLayout->addWidget(m_list, 1);
    m_pages->addWidget(m_listPage);

    m_emptyPage = buildEmptyState();
    m_pages->addWidget(m_emptyPage);

    // Keyboard: Enter opens the book, the context menu (or its key) offers Return.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        if (Loan *loan = m_model->loanAt(index.row()))
            openBook(*loan);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A click on empty space gives an invalid index with row -1, for which loanAt() returns
        // null, so no menu opens there.
        Loan *loan = m_model->loanAt(m_list->indexAt(at).row());
        if (!loan || !LoanActionPolicy::allowsLocalReturn(loan->cloudLoanID()))
            return;
        QMenu menu(this);
        QAction *action = menu.addAction(QStringLiteral("Return"));
        // exec() blocks until the menu closes and returns null when it is dismissed, so only a
        // chosen Return goes on.
        if (menu.exec(m_list->viewport()->mapToGlobal(at)) == action)
            returnLoan(*loan);
    });
    connect(m_delegate, &CheckedOutCardDelegate::bookActivated, this, [this](Loan *loan) { openBook(*loan); });
    connect(m_delegate, &CheckedOutCardDelegate::returnActivated, this, [this](Loan *loan) {
        // The painted button bypasses the context menu, so the policy is asked here as well;
        // returnLoan() does not check it.
        if (LoanActionPolicy::allowsLocalReturn(loan->cloudLoanID()))
            returnLoan(*loan);
    });

    // The bar goes into the outer layout, beneath the page stack rather than inside the list page,
    // so returning the last loan can switch to the empty page without taking Undo away.
    m_bannerBar = new GlassCard(environment.preferences, 12, this);
    m_bannerBar->setObjectName(QStringLiteral("undoBanner"));
    static_cast<GlassCard *>(m_bannerBar)->setFloating(true);
    auto *bannerLayout = new QHBoxLayout(m_bannerBar);
    bannerLayout->setContentsMargins(10, 10, 10, 10);
    m_bannerText = new QLabel(m_bannerBar);
    m_bannerText->setObjectName(QStringLiteral("undoBannerText"));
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
    // The model filled itself in its constructor, before the connection above existed, so the
    // first state has to be fetched by hand.
    refresh();
    refreshBanner();
}

CheckedOutView::~CheckedOutView() = default;

// Runs after m_pages exists, since the card is created with that stack as its parent.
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

void CheckedOutView::refresh()
{
    const qsizetype open = m_model->openCount();
    const QString title = CheckedOutRules::title(open);
    setWindowTitle(title);
    m_title->setText(title);
    const qsizetype overdue = CheckedOutRules::overdueCount(m_model->loans());
    // With 3 open loans of which 2 are overdue, the title is worded for 3, the label reads "2
    // overdue" and the list page shows; with none overdue the label is hidden.
    m_overdue->setVisible(overdue > 0);
    m_overdue->setText(CheckedOutRules::overdueLabel(overdue));
    m_pages->setCurrentWidget(open == 0 ? m_emptyPage : m_listPage);
}

void CheckedOutView::refreshBanner()
{
    // The cast relies on only loans being put into this banner. Null means nothing is left to
    // undo; the bar then hides and keeps its old text.
    auto *loan = static_cast<Loan *>(m_banner->item());
    m_bannerBar->setVisible(loan != nullptr);
    if (loan)
        m_bannerText->setText(CheckedOutRules::undoBannerText(*loan));
}

void CheckedOutView::returnLoan(Loan &loan)
{
    // No refresh() is needed here: a changed query result arrives through the model's reload, and
    // a changed banner through its own signal.
    LoanReturn::markReturned(loan, m_environment.reminders, *m_banner);
}

void CheckedOutView::undoReturn()
{
    auto *loan = static_cast<Loan *>(m_banner->item());
    if (!loan)
        return;
    LoanReturn::undo(*loan, CheckedOutRules::reminderBorrowerName(*loan), m_environment.reminders, *m_banner);
}

void CheckedOutView::openBook(Loan &loan)
{
    Book *book = loan.book();
    if (!book)
        return;
    // Sent before the detail screen is built, so listeners run first, and sent even when this view
    // sits in no navigation stack.
    emit bookRequested(book);
    if (!m_bookScreen)
        return;
    // The screen is created only once a stack is found, so none is built without a place to go.
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(m_bookScreen(*book, m_environment));
}

} // namespace tomekeeper
