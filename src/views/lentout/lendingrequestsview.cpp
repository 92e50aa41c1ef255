/*
 * Draws the open borrow requests as a list and replaces that list whole when the session, the
 * shared loans or the library change. The change signals only schedule a rebuild; rebuild() then
 * reads the current state, filters it through LendingRequestRules and makes one row per request. A
 * press on a row's approve button runs approve(), which marks the request as in progress, hands
 * the lending to LendingRequestRules::approve and clears the mark in its callback. While the mark
 * is set, new rows come up with their buttons disabled.
 */
#include "views/lentout/lendingrequestsview.h"

#include "models/book.h"
#include "models/daycalendar.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontext.h"
#include "views/common/contentunavailableview.h"
#include "views/common/coverimagecache.h"
#include "views/common/coverthumbnail.h"
#include "views/common/emptystatecard.h"
#include "views/common/scrolloffsetreporter.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/subtlebutton.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/lentout/lendingrequestrules.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tomekeeper {

LendingRequestsView::LendingRequestsView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
{
    setObjectName(QStringLiteral("lendingRequestsView"));
    setWindowTitle(QStringLiteral("Lending Requests"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_refresh = new QAction(QStringLiteral("Refresh Requests"), this);
    StainedGlassTopBar::setSymbol(m_refresh, QStringLiteral("arrow.clockwise"));
    connect(m_refresh, &QAction::triggered, this, [this] { m_environment.cloudSession.refreshBorrowRequests(); });

    // rebuild() throws away the whole content, so these four sources only schedule it. The direct
    // call at the end gives the view its content before it is first shown.
    connect(&environment.cloudSession, &CloudSession::changed, this, [this] { m_rebuild.schedule(); });
    connect(&environment.cloudSession, &CloudSession::borrowRequestsChanged, this, [this] { m_rebuild.schedule(); });
    connect(&environment.sharedLoanStore, &SharedLoanStore::changed, this, [this] { m_rebuild.schedule(); });
    connect(&environment.context, &ModelContext::changed, this, [this] { m_rebuild.schedule(); });
    rebuild();
}

// Worked out anew at each call and not cached, so a request drops out as soon as a loan in the
// store names it.
QList<BorrowRequest> LendingRequestsView::openRequests() const
{
    return LendingRequestRules::openRequests(m_environment.cloudSession.borrowRequests(),
                                             m_environment.sharedLoanStore.loans());
}

void LendingRequestsView::approve(const BorrowRequest &request, Book &book)
{
    CloudSession &session = m_environment.cloudSession;
    // A second press that arrives before the rows are rebuilt must not lend a second copy.
    if (!session.isSignedIn() || !session.client() || m_approvingRequestID)
        return;
    // Must be set before the rules run: when the local save fails they call the callback before
    // returning. Set afterwards, the mark would never be cleared and would block each later
    // approval.
    m_approvingRequestID = request.id;
    // Covers the rows now on screen, Decline buttons included. The scheduled rebuild makes new
    // buttons, which take the same disabled state from the mark.
    for (SubtleButton *button : findChildren<SubtleButton *>())
        button->setEnabled(false);
    m_rebuild.schedule();
    // The backend's answer may come after the view is gone; the pointer is null by then and the
    // callback does nothing.
    QPointer<LendingRequestsView> self(this);
    // The result can be ignored: false, the one case in which the callback is not called, needs a
    // missing sign-in or client, and both were ruled out above.
    LendingRequestRules::approve(session, m_environment.sharedLoanStore, m_environment.context, request, book,
                                 m_environment.preferences.defaultLendingWeeks(), DayCalendar::current().now(), [self] {
                                     if (!self)
                                         return;
                                     // Cleared on success and failure alike. The rebuild then
                                     // either offers the request again or leaves it out because a
                                     // shared loan names it.
                                     self->m_approvingRequestID.reset();
                                     self->m_rebuild.schedule();
                                 });
}

void LendingRequestsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Only a show made by the program itself asks the backend for fresh requests.
    if (!event->spontaneous())
        m_environment.cloudSession.refreshBorrowRequests();
}

// No row is updated in place. State that must outlive a rebuild, such as the approval in progress,
// therefore belongs in the view and not in a row.
void LendingRequestsView::rebuild()
{
    const bool signedIn = m_environment.cloudSession.isSignedIn();
    // The contains checks make this act only when the sign-in state has changed. Removing the
    // action does not delete it, since the view is its parent, so the next sign-in can add it
    // again.
    if (signedIn && !actions().contains(m_refresh))
        addAction(m_refresh);
    else if (!signedIn && actions().contains(m_refresh))
        removeAction(m_refresh);

    if (m_content) {
        m_layout->removeWidget(m_content);
        // Deleted later and not at once, so that a rebuild reached from a signal of one of the old
        // buttons does not destroy the sender while it is still running.
        m_content->deleteLater();
        m_content = nullptr;
    }

    const QList<BorrowRequest> open = openRequests();
    // Being signed out comes first: the sign-in card shows even if the session still holds
    // requests.
    if (!signedIn || open.isEmpty()) {
        auto *placeholder =
            signedIn ? new ContentUnavailableView(
                           QStringLiteral("tray"), QStringLiteral("No Pending Requests"),
                           QStringLiteral("When a friend asks to borrow one of your books, it will appear here."))
                     : new ContentUnavailableView(
                           QStringLiteral("icloud.slash"), QStringLiteral("Sign In to See Requests"),
                           QStringLiteral("Lending requests arrive through your Quillory Cloud Account."));
        auto *card = new EmptyStateCard(m_environment.preferences, placeholder, this);
        card->setObjectName(signedIn ? QStringLiteral("noRequestsCard") : QStringLiteral("signInCard"));
        m_content = card;
        m_layout->addWidget(m_content);
        return;
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("requestList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 12, 20, 12);
    rows->setSpacing(0);
    // Fetched once for all rows. The fixed title order makes matchedBook pick the same book on
    // each rebuild when two share a title.
    const std::vector<Book *> books = LendingRequestRules::ownedBooks(m_environment.context);
    for (int index = 0; index < open.size(); ++index) {
        // Dividers go between rows only: three requests get two.
        if (index > 0) {
            auto *divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setFrameShadow(QFrame::Sunken);
            rows->addWidget(divider);
        }
        rows->addWidget(makeRow(open.at(index), LendingRequestRules::matchedBook(books, open.at(index)), list));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    StainedGlassBackground::clearScrollBackground(scroll);
    ScrollOffsetReporter::attach(scroll, m_environment.scrollState);
    m_content = scroll;
    m_layout->addWidget(m_content);
}

// `book` is null when no owned title matches. The cover then gets no image, the author reads as
// unknown and the action is NotInLibrary, so the approve branch, which dereferences the book, runs
// only with a real one.
QWidget *LendingRequestsView::makeRow(const BorrowRequest &request, Book *book, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("request-") + request.id.toString(QUuid::WithoutBraces));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(14);
    layout->setAlignment(Qt::AlignTop);

    auto *cover = new CoverThumbnail(m_environment.covers, book ? book->coverImageData() : std::nullopt, 64, 94, row);
    layout->addWidget(cover, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(TextLabel::wrapping(request.bookTitle, Theme::TextStyle::Headline, TextLabel::Tone::Primary, row));
    QLabel *author = TextLabel::make(LendingRequestRules::authorText(book), Theme::TextStyle::Subheadline,
                                     TextLabel::Tone::Primary, row);
    QPalette palette = author->palette();
    palette.setColor(QPalette::WindowText, Theme::amber());
    author->setPalette(palette);
    texts->addWidget(author);
    texts->addWidget(TextLabel::wrapping(LendingRequestRules::askedText(request), Theme::TextStyle::Subheadline,
                                         TextLabel::Tone::Secondary, row));
    texts->addWidget(TextLabel::make(LendingRequestRules::dateText(request.createdAt), Theme::TextStyle::Caption,
                                     TextLabel::Tone::Secondary, row));

    auto *actions = new QHBoxLayout;
    // The pending loan matters for a retry. With one copy, already lent by an approval that was
    // cut short, there are 0 free copies plus 1 held for this request, which is enough to approve.
    // Without it the row would say that all copies are lent out.
    const LendingRequestRules::Action action = LendingRequestRules::action(
        book, LendingRequestRules::pendingLoan(m_environment.cloudSession, m_environment.context, request));
    const QString actionText = LendingRequestRules::actionText(action, request);
    const bool busy = m_approvingRequestID.has_value();
    if (action == LendingRequestRules::Action::Approve) {
        auto *approve = new SubtleButton(actionText, {Theme::amber(), true, false}, row);
        approve->setObjectName(QStringLiteral("approveButton"));
        approve->setAutoDefault(false);
        approve->setEnabled(!busy);
        // The click comes long after this call, when the list that `request` refers to is gone.
        // The lambda therefore keeps its own copy, and the book's ID in place of a pointer that
        // could dangle.
        const BorrowRequest copy = request;
        const QUuid bookID = book->id();
        connect(approve, &QPushButton::clicked, this, [this, copy, bookID] {
            // The row may be older than the library: find the book again.
            for (Book *owned : LendingRequestRules::ownedBooks(m_environment.context)) {
                // A book deleted or moved to the wishlist since the row was made is not found, and
                // the press then lends nothing.
                if (owned->id() == bookID) {
                    this->approve(copy, *owned);
                    return;
                }
            }
        });
        actions->addWidget(approve, 0, Qt::AlignVCenter);
    } else {
        QLabel *note = TextLabel::make(actionText, Theme::TextStyle::Caption, TextLabel::Tone::Secondary, row);
        note->setObjectName(QStringLiteral("actionNote"));
        actions->addWidget(note, 0, Qt::AlignVCenter);
    }
    actions->addStretch(1);
    // A request already accepted can no longer be declined; its row offers only the approve button
    // or the note.
    if (LendingRequestRules::showsDecline(request)) {
        auto *decline = new SubtleButton(QStringLiteral("Decline"), {Theme::ruby(), false, false}, row);
        decline->setObjectName(QStringLiteral("declineButton"));
        decline->setDestructive(true);
        decline->setAutoDefault(false);
        decline->setEnabled(!busy);
        const BorrowRequest copy = request;
        connect(decline, &QPushButton::clicked, this,
                [this, copy] { m_environment.cloudSession.respondToBorrowRequest(copy, false); });
        actions->addWidget(decline, 0, Qt::AlignVCenter);
    }
    texts->addLayout(actions);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace tomekeeper
