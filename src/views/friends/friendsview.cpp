/*
 * Draws the Friends screen and carries out its actions: a panel of invitations on top, then either
 * the list of libraries and waiting friends or an empty state, then a status banner. Changes in
 * the model context lead to rebuild(), which throws the middle part away and makes it again from
 * fresh fetches; changes in the invitations refresh the panel alone. Clicks on rows push screens
 * on the navigation stack, while menus, sheets and questions lead to changes in the records.
 * Results end in showStatus() or showError(). Since dialogs and cloud calls finish later, their
 * handlers check that what they refer to still exists.
 */
#include "views/friends/friendsview.h"

#include "models/borrower.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "store/modelcontext.h"
#include "views/common/actiontile.h"
#include "views/common/contentunavailableview.h"
#include "views/common/destructivequestion.h"
#include "views/common/emptystatecard.h"
#include "views/common/filepanels.h"
#include "views/common/navigationstack.h"
#include "views/common/okalert.h"
#include "views/common/painting.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/symbols.h"
#include "views/common/symboltile.h"
#include "views/common/textlabel.h"
#include "views/common/theme.h"
#include "views/friends/friendinvitationpanel.h"
#include "views/friends/friendlibrarydetailview.h"
#include "views/friends/friendlibraryrules.h"
#include "views/friends/friendsrefreshloop.h"
#include "views/friends/genericimportsheet.h"
#include "views/people/addborrowersheet.h"
#include "views/people/borrowerdetailview.h"
#include "views/people/borrowerlistrules.h"
#include "views/people/editfriendsheet.h"

#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tomekeeper {

namespace {

// Default for m_savePanel. An empty path is taken by shareMyLibrary() as the user having
// cancelled.
QString savePanel(QWidget *parent, const QString &proposedName)
{
    return FilePanels::save(parent, QStringLiteral("Save your library list, then send or email it to a friend."),
                            proposedName, QStringLiteral("Plain text (*.txt)"));
}

// Default for m_openPanel. The second filter lets the user pick a file with another ending;
// whether it can be used is decided later from what readChosenFile() makes of it, not here.
QString openPanel(QWidget *parent)
{
    return FilePanels::open(
        parent,
        QStringLiteral("Choose a library list a friend sent you \u2014 a Quillory file (.txt), or a Word or Excel book "
                       "list."),
        QStringLiteral("Library lists (*.txt *.text *.docx *.xlsx);;All files (*)"));
}

// A row that opens a screen: the whole row is the link, by click, Space or Return.
class LinkRow : public QAbstractButton {
public:
    explicit LinkRow(QWidget *parent)
        : QAbstractButton(parent)
    {
        // Strong focus lets the row be reached by Tab as well as by click, which the key handling
        // below depends on.
        setFocusPolicy(Qt::StrongFocus);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() reads
        // underMouse() and would otherwise show a stale highlight.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

    // The row has no text or icon of its own, so its size has to come from the layout that the row
    // builders put on it. Without a layout it falls back to the base class.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
    }

protected:
    // A row at rest paints nothing and lets the background of the screen show through. The labels
    // are child widgets, so they are drawn on top of the wash.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !hasFocus() && !isDown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = palette().color(QPalette::Highlight);
        // A pressed row gets twice the opacity of one that is hovered or focused: 0.16 against
        // 0.08.
        wash.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.fillPath(Painting::roundedRect(QRectF(rect()).adjusted(-4, 0, 4, 0), 10), wash);
        if (hasFocus()) {
            QColor ring = palette().color(QPalette::Highlight);
            ring.setAlphaF(0.6f);
            painter.setPen(QPen(ring, 1.5));
            painter.drawPath(Painting::roundedRect(QRectF(rect()).adjusted(-3, 1, 3, -1), 9));
        }
    }
    // Return and Enter click at once and stop here. Other keys go to the base class, which handles
    // Space by pressing the button and clicking on release, so dropping that call would lose
    // Space.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    QLabel *header = TextLabel::make(text, Theme::TextStyle::Subheadline, TextLabel::Tone::Secondary, parent);
    header->setFont(Theme::font(Theme::TextStyle::Subheadline, QFont::DemiBold));
    // The list layout has a spacing of 0, so the gap above a section (14) and below its title (4)
    // has to come from the header itself.
    header->setContentsMargins(0, 14, 0, 4);
    return header;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// Builds the fixed parts once: the actions, the invitation panel and the status banner. The screen
// factory and the two file panels are held as functions in members, and the methods that use them
// check that they are set before calling.
FriendsView::FriendsView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_libraryScreen([](FriendLibrary &library, const ViewEnvironment &screenEnvironment) -> QWidget * {
        return new FriendLibraryDetailView(library, screenEnvironment);
    })
    , m_savePanel(savePanel)
    , m_openPanel(openPanel)
    , m_loop(new FriendsRefreshLoop(*this, environment.cloudSession, environment.context))
{
    setObjectName(QStringLiteral("friendsView"));
    setWindowTitle(QStringLiteral("Friends"));

    auto *importContacts = new QAction(QStringLiteral("Import from Contacts\u2026"), this);
    importContacts->setObjectName(QStringLiteral("importContactsAction"));
    StainedGlassTopBar::setSymbol(importContacts, QStringLiteral("person.crop.circle.badge.plus"));
    connect(importContacts, &QAction::triggered, this, &FriendsView::openImportContacts);
    auto *addFriend = new QAction(QStringLiteral("Add Quillory Friend"), this);
    addFriend->setObjectName(QStringLiteral("addFriendAction"));
    StainedGlassTopBar::setSymbol(addFriend, QStringLiteral("person.badge.plus"));
    connect(addFriend, &QAction::triggered, this, &FriendsView::openAddSheet);
    auto *share = new QAction(QStringLiteral("Share My Library"), this);
    share->setObjectName(QStringLiteral("shareLibraryAction"));
    share->setToolTip(QStringLiteral("Save your library as a file to send to friends"));
    StainedGlassTopBar::setSymbol(share, QStringLiteral("square.and.arrow.up"));
    connect(share, &QAction::triggered, this, &FriendsView::shareMyLibrary);
    auto *import = new QAction(QStringLiteral("Import a Friend's Library"), this);
    import->setObjectName(QStringLiteral("importLibraryAction"));
    import->setToolTip(QStringLiteral("Open a library file a friend sent you"));
    StainedGlassTopBar::setSymbol(import, QStringLiteral("square.and.arrow.down"));
    connect(import, &QAction::triggered, this, &FriendsView::importLibrary);
    // The actions belong to the view and not to m_content, so a rebuild leaves them alone. Sharing
    // and importing go to the same slots as the tiles of the empty state, which exist just while
    // that state is shown.
    addActions({importContacts, addFriend, share, import});

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // The panel sits in a holder that carries the margins. Hiding the holder when there are no
    // invitations takes the margins away as well, so no empty strip is left at the top.
    m_panelHolder = new QWidget(this);
    auto *holder = new QVBoxLayout(m_panelHolder);
    holder->setContentsMargins(16, 12, 16, 0);
    m_panel = new FriendInvitationPanel(environment.preferences, m_panelHolder);
    holder->addWidget(m_panel);
    connect(m_panel, &FriendInvitationPanel::respondRequested, this, &FriendsView::respond);
    m_layout->addWidget(m_panelHolder);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusBanner"));
    // Notices contain owner names and file names that come from imported files. As plain text, a
    // name such as "<b>Ann</b>" is shown as written and not read as formatting.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(Theme::font(Theme::TextStyle::Callout));
    m_status->setContentsMargins(8, 8, 8, 8);
    // Without this the label would not paint its background, and the Window colour set below would
    // have no effect.
    m_status->setAutoFillBackground(true);
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, Theme::systemGreen());
    statusPalette.setColor(QPalette::Window, Theme::material(Theme::Material::Thin, palette()));
    m_status->setPalette(statusPalette);
    m_status->hide();
    m_layout->addWidget(m_status);

    // Goes through m_rebuild instead of calling rebuild() straight from the signal. Passing this
    // as the receiver ends the connection together with the view.
    connect(&environment.context, &ModelContext::changed, this, [this] { m_rebuild.schedule(); });
    connect(&environment.cloudSession, &CloudSession::friendInvitationsChanged, this, &FriendsView::rebuildPanel);
    // The first fill comes last on purpose: rebuild() inserts the content at position 1, which is
    // right only when the panel holder and the status banner are already in the layout.
    rebuildPanel();
    rebuild();
}

FriendsView::~FriendsView() = default;

GenericImportSheet *FriendsView::pendingImportSheet() const
{
    return m_importSheet;
}

// Fetches anew on each call, so the sheets opened from here get the emails and names as they stand
// at that moment, not as they were at the last rebuild.
std::vector<Borrower *> FriendsView::visibleBorrowers() const
{
    return BorrowerListRules::activeBorrowers(m_environment.context.fetch(FriendsRules::peopleByName()));
}

std::vector<FriendLibrary *> FriendsView::libraries() const
{
    return m_environment.context.fetch(FriendsRules::librariesByName());
}

std::vector<FriendLibrary *> FriendsView::shownLibraries() const
{
    return FriendsRules::visibleLibraries(libraries(), visibleBorrowers());
}

// Reads the people twice, here and again inside shownLibraries(). rebuild() does the same work
// from a single fetch and does not use this method.
std::vector<Borrower *> FriendsView::waitingFriends() const
{
    return FriendsRules::friendsWithoutLibraries(visibleBorrowers(), shownLibraries());
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They are passed over, because the screen was not opened anew.
void FriendsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing gives every library a person to list it under.
    if (!event->spontaneous())
        FriendsRules::addLibraryOwnersToPeople(libraries(), m_environment.context);
}

// Hands the panel the ID of the invitation being answered along with the list. respond() therefore
// calls this when an answer begins, and finishInvitationAnswer() calls it when the answer is over.
void FriendsView::rebuildPanel()
{
    const QList<FriendInvitation> &invitations = m_environment.cloudSession.friendInvitations();
    m_panelHolder->setVisible(!invitations.isEmpty());
    m_panel->setInvitations(invitations, m_workingInvitationID);
}

void FriendsView::rebuild()
{
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        // Deletion is put off until control is back in the event loop, because a row inside the
        // old content may still be handling the event that led here. Until then it would stay on
        // screen, hence the hide() before it.
        m_content->deleteLater();
        m_content = nullptr;
    }
    // One fetch of the people serves all the steps below, so the shown libraries, the waiting
    // friends and the choice of the empty state agree with each other.
    const std::vector<Borrower *> visible = visibleBorrowers();
    const std::vector<FriendLibrary *> shown = FriendsRules::visibleLibraries(libraries(), visible);
    if (FriendsRules::showsEmptyState(shown, visible))
        m_content = makeEmptyState();
    else
        m_content = makeList(shown, visible, FriendsRules::friendsWithoutLibraries(visible, shown));
    // Between the invitations and the status banner.
    m_layout->insertWidget(1, m_content, 1);
    // A child created under a parent that is already on screen starts out hidden, so a later
    // rebuild needs this for the new content to appear at once.
    m_content->show();
}

// Both tiles get a stretch of 1 and so share the width evenly; the card below takes the height
// that is left. The page is made again on each rebuild that finds nothing to list.
QWidget *FriendsView::makeEmptyState()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("friendsEmptyState"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("actionBar"));
    auto *tiles = new QHBoxLayout(bar);
    tiles->setContentsMargins(16, 16, 16, 16);
    tiles->setSpacing(14);
    auto *share = new ActionTile(QStringLiteral("square.and.arrow.up"), QStringLiteral("Share My Library"),
                                 QStringLiteral("Save a file to send to friends"), Theme::sapphire(), bar);
    share->setObjectName(QStringLiteral("shareLibraryTile"));
    connect(share, &QAbstractButton::clicked, this, &FriendsView::shareMyLibrary);
    auto *import = new ActionTile(QStringLiteral("square.and.arrow.down"), QStringLiteral("Import a Friend's Library"),
                                  QStringLiteral("A .txt, Word, or Excel list they sent you"), Theme::emerald(), bar);
    import->setObjectName(QStringLiteral("importLibraryTile"));
    connect(import, &QAbstractButton::clicked, this, &FriendsView::importLibrary);
    tiles->addWidget(share, 1);
    tiles->addWidget(import, 1);
    layout->addWidget(bar);

    auto *placeholder = new ContentUnavailableView(
        QStringLiteral("person.2"), QStringLiteral("No Friends Yet"),
        QStringLiteral("Add a friend with their Quillory email to share libraries and loans automatically."));
    placeholder->setObjectName(QStringLiteral("noFriendsYet"));
    layout->addWidget(new EmptyStateCard(m_environment.preferences, placeholder, page), 1);
    return page;
}

// Expects lists that belong together, as rebuild() makes them: the libraries filtered by the
// visible people, and the waiting friends worked out from both. A section without entries gets no
// header either.
QWidget *FriendsView::makeList(const std::vector<FriendLibrary *> &libraries, const std::vector<Borrower *> &visible,
                               const std::vector<Borrower *> &waiting)
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("friendsList"));
    // Lets the list follow the width of the viewport; otherwise it would keep its own size and the
    // rows would not fill the screen.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(24, 4, 24, 16);
    rows->setSpacing(0);
    if (!libraries.empty()) {
        QLabel *header = sectionHeader(QStringLiteral("Libraries"), list);
        header->setObjectName(QStringLiteral("librariesHeader"));
        rows->addWidget(header);
        for (std::size_t index = 0; index < libraries.size(); ++index) {
            // The divider goes before each row but the first, so three libraries get two dividers
            // and there is none at either end.
            if (index > 0)
                rows->addWidget(divider(list));
            FriendLibrary *library = libraries[index];
            // Looks the owner up again among the same visible people, because visibleLibraries()
            // returns the libraries without the person it matched.
            rows->addWidget(makeLibraryRow(*library, FriendLibraryRules::matchingPerson(*library, visible), list));
        }
    }
    if (!waiting.empty()) {
        QLabel *header = sectionHeader(QStringLiteral("Waiting for Library"), list);
        header->setObjectName(QStringLiteral("waitingHeader"));
        rows->addWidget(header);
        for (std::size_t index = 0; index < waiting.size(); ++index) {
            if (index > 0)
                rows->addWidget(divider(list));
            rows->addWidget(makeWaitingRow(*waiting[index], list));
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // over the viewport.
    rows->addStretch(1);
    scroll->setWidget(list);
    StainedGlassBackground::clearScrollBackground(scroll);
    return scroll;
}

// The row is a plain widget holding two siblings, the link and the edit button. As the button is
// not inside the link, clicking it does not open the library too. The person may be null; the row
// then has no edit button and its menu just offers to remove the library.
QWidget *FriendsView::makeLibraryRow(FriendLibrary &library, Borrower *person, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("library-") + library.id().toString(QUuid::WithoutBraces));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *link = new LinkRow(row);
    link->setObjectName(QStringLiteral("libraryLink"));
    const QString title = FriendLibraryRules::ownerName(library, person);
    link->setAccessibleName(title);
    auto *content = new QHBoxLayout(link);
    content->setContentsMargins(0, 8, 0, 8);
    content->setSpacing(14);
    // The books tile before a library's name.
    content->addWidget(SymbolTile::make(QStringLiteral("books.vertical.fill"), Theme::emerald(), 52, 13, 22, link), 0,
                       Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *name = TextLabel::make(title, Theme::TextStyle::Title3, TextLabel::Tone::Primary, link);
    name->setFont(Theme::font(Theme::TextStyle::Title3, QFont::DemiBold));
    name->setObjectName(QStringLiteral("libraryTitle"));
    texts->addWidget(name);
    QLabel *count = TextLabel::make(FriendsRules::bookCountText(qsizetype(library.books().size())),
                                    Theme::TextStyle::Subheadline, TextLabel::Tone::Secondary, link);
    count->setObjectName(QStringLiteral("bookCount"));
    texts->addWidget(count);
    QLabel *shared =
        TextLabel::make(FriendsRules::sharedText(library), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, link);
    shared->setObjectName(QStringLiteral("sharedDate"));
    texts->addWidget(shared);
    // Mouse events over the labels go to the link below them, so the row reacts as one button
    // wherever it is hit.
    for (QLabel *label : {name, count, shared})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addLayout(texts, 1);
    // The link has no text of its own for a screen reader; the name was set above, and this adds
    // the book count and the date from the labels.
    link->setAccessibleDescription(count->text() + QStringLiteral(", ") + shared->text());
    // The handlers keep a pointer to the record. A row can outlive its record until the next
    // rebuild, which is why openLibrary() checks isDeleted() first.
    FriendLibrary *target = &library;
    connect(link, &QAbstractButton::clicked, this, [this, target] { openLibrary(*target); });
    layout->addWidget(link, 1);

    if (person) {
        auto *edit = new QToolButton(row);
        edit->setObjectName(QStringLiteral("editFriendButton"));
        edit->setAutoRaise(true);
        edit->setIcon(Symbols::icon(QStringLiteral("pencil"), Theme::sapphire()));
        edit->setToolTip(FriendsRules::editTitle(*person));
        edit->setAccessibleName(FriendsRules::editTitle(*person));
        Borrower *friendPerson = person;
        connect(edit, &QToolButton::clicked, this, [this, friendPerson] { openEditSheet(*friendPerson); });
        layout->addWidget(edit, 0, Qt::AlignVCenter);
    }

    row->setContextMenuPolicy(Qt::CustomContextMenu);
    link->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens from the link and from the rest of the row. The position arrives in the
    // coordinates of the widget that was hit, so each handler keeps its own area and maps with
    // that one; using the row for both could misplace the menu.
    for (QWidget *area : {row, static_cast<QWidget *>(link)}) {
        connect(area, &QWidget::customContextMenuRequested, this, [this, target, person, area](const QPoint &at) {
            showLibraryMenu(*target, person, area->mapToGlobal(at));
        });
    }
    return row;
}

// exec() waits until the menu closes and returns the chosen action, or null when it was dismissed.
// The menu lives on the stack, so its actions are compared before the method ends.
void FriendsView::showLibraryMenu(FriendLibrary &library, Borrower *person, const QPoint &globalPosition)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("libraryMenu"));
    QAction *edit = nullptr;
    QAction *removeFriend = nullptr;
    if (person) {
        edit = menu.addAction(FriendsRules::editTitle(*person));
        removeFriend = menu.addAction(FriendsRules::removeFriendMenuTitle(*person));
    }
    QAction *removeLibrary = menu.addAction(FriendsRules::removeLibraryMenuTitle(library));
    QAction *chosen = menu.exec(globalPosition);
    // This has to come before the comparisons. Without a person, edit and removeFriend are still
    // null, so a dismissed menu would match the first of them and dereference a null person.
    if (!chosen)
        return;
    if (chosen == edit)
        openEditSheet(*person);
    else if (chosen == removeFriend)
        confirmFriendRemoval(*person);
    else if (chosen == removeLibrary)
        confirmLibraryRemoval(library);
}

// The whole row is the link here, since there is no second button beside it. Clicking opens the
// person, as there is no library to open yet.
QWidget *FriendsView::makeWaitingRow(Borrower &person, QWidget *parent)
{
    auto *link = new LinkRow(parent);
    link->setObjectName(QStringLiteral("waiting-") + person.id().toString(QUuid::WithoutBraces));
    link->setAccessibleName(person.name());
    auto *texts = new QVBoxLayout(link);
    texts->setContentsMargins(0, 4, 0, 4);
    texts->setSpacing(3);
    QLabel *name = TextLabel::make(person.name(), Theme::TextStyle::Headline, TextLabel::Tone::Primary, link);
    name->setFont(Theme::font(Theme::TextStyle::Headline, QFont::DemiBold));
    name->setObjectName(QStringLiteral("waitingName"));
    texts->addWidget(name);
    // The contact info may be absent or present but empty; in both cases the line is left out, so
    // the row has no blank gap.
    if (person.contactInfo() && !person.contactInfo()->isEmpty()) {
        QLabel *contact =
            TextLabel::make(*person.contactInfo(), Theme::TextStyle::Caption, TextLabel::Tone::Secondary, link);
        contact->setObjectName(QStringLiteral("waitingContact"));
        texts->addWidget(contact);
    }
    texts->addWidget(TextLabel::make(QStringLiteral("Their library will appear here when Quillory syncs it."),
                                     Theme::TextStyle::Caption, TextLabel::Tone::Secondary, link));
    // Collects the labels from the finished row instead of naming them, because the contact label
    // exists just for some people.
    for (QLabel *label : link->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    Borrower *target = &person;
    connect(link, &QAbstractButton::clicked, this, [this, target] { openPerson(*target); });
    return link;
}

void FriendsView::openLibrary(FriendLibrary &library)
{
    if (!m_libraryScreen || library.isDeleted())
        return;
    // The screen is created only after a stack is found, since the stack is what receives it. When
    // the view is not inside one, the click has no effect and no widget is left without an owner.
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(m_libraryScreen(library, m_environment));
}

void FriendsView::openPerson(Borrower &person)
{
    if (NavigationStack *stack = NavigationStack::of(this))
        stack->push(new BorrowerDetailView(person, m_environment));
}

void FriendsView::openAddSheet()
{
    auto *sheet = new AddBorrowerSheet(m_environment.context, m_environment.cloudSession,
                                       BorrowerListRules::existingEmails(visibleBorrowers()), window());
    // The sheet is made anew each time and deletes itself when closed. open() returns at once, so
    // nothing after it may count on the user having finished.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

// Importing contacts needs a function set from outside; while there is none, the action does
// nothing. The existing names are passed along, whereas the add sheet gets the existing emails.
void FriendsView::openImportContacts()
{
    if (m_openImport)
        m_openImport(this, BorrowerListRules::existingNames(visibleBorrowers()));
}

void FriendsView::openEditSheet(Borrower &person)
{
    EditFriendSheet::open(m_environment, person, this);
}

void FriendsView::confirmLibraryRemoval(FriendLibrary &library)
{
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("removeLibraryConfirmation"), FriendsRules::removeLibraryQuestion(library),
        FriendsRules::removeLibraryMessage(), QStringLiteral("Remove Library"), QStringLiteral("removeButton"));
    QMessageBox *box = question.box;
    QPushButton *remove = question.action;
    // Records stay valid for the context's whole life; one removed meanwhile is left alone.
    FriendLibrary *target = &library;
    // The box reports each button through the same signal, so the click is compared with the
    // destructive one; any other button just closes the question.
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, target](QAbstractButton *clicked) {
        if (clicked == remove && !target->isDeleted())
            FriendsRules::removeLibrary(*target, m_environment.context);
    });
    // Returns while the question is still open, so the refresh loop and other changes go on
    // meanwhile. That is why the handler looks at the record again when the answer comes.
    box->open();
}

// Runs like the library question, but the removal also takes the cloud session, whereas removing a
// library works on the local context alone.
void FriendsView::confirmFriendRemoval(Borrower &person)
{
    const DestructiveQuestion question = DestructiveQuestion::make(
        this, QStringLiteral("removeFriendConfirmation"), FriendsRules::removeFriendQuestion(person),
        FriendsRules::removeFriendMessage(), QStringLiteral("Remove Friend"), QStringLiteral("removeButton"));
    QMessageBox *box = question.box;
    QPushButton *remove = question.action;
    Borrower *target = &person;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, target](QAbstractButton *clicked) {
        if (clicked == remove && !target->isDeleted())
            BorrowerListRules::remove(*target, m_environment.context, m_environment.cloudSession);
    });
    box->open();
}

// Marks the invitation as being worked on, sends the answer and, after an acceptance, syncs the
// libraries before the buttons are released. A decline ends as soon as the session reports
// success, and a failure ends with an alert.
void FriendsView::respond(const FriendInvitation &invitation, bool accepted)
{
    // One answer at a time: every button waits until this one is over.
    if (m_workingInvitationID)
        return;
    // Set before rebuildPanel(), which passes it to the panel; the other way round the panel would
    // still be drawn as idle.
    m_workingInvitationID = invitation.id;
    rebuildPanel();
    // The answer may arrive after the screen is gone. The callbacks therefore hold this guarded
    // pointer, which turns null with the view, and not a plain this.
    QPointer<FriendsView> self(this);
    m_environment.cloudSession.respondToFriendInvitation(
        invitation, accepted, [self, accepted](const std::optional<CloudFailure> &failure) {
            if (!self)
                return;
            if (failure) {
                // Ends the answer before the alert opens, so the buttons are released again and
                // the user can retry once the alert is closed.
                self->finishInvitationAnswer();
                self->showError(FriendsRules::invitationFailureMessage());
                return;
            }
            if (!accepted)
                return self->finishInvitationAnswer();
            // The ID stays set during the sync, so a second answer is refused until the new
            // friend's library has had its chance to arrive. The guard is checked again inside,
            // because the view can also go away between the two callbacks.
            self->m_environment.cloudSession.syncLibraryThenFriends(self->m_environment.context, [self] {
                if (self)
                    self->finishInvitationAnswer();
            });
        });
}

// The paths through respond() meet here while the view exists. A path that left this out would
// keep the ID set, and respond() would turn down each later answer.
void FriendsView::finishInvitationAnswer()
{
    m_workingInvitationID.reset();
    rebuildPanel();
}

void FriendsView::showError(const QString &message)
{
    m_errorMessage = message;
    if (m_errorAlert)
        m_errorAlert->close();
    QMessageBox *alert = OkAlert::make(this, QStringLiteral("somethingWentWrongAlert"), QMessageBox::Warning,
                                       QStringLiteral("Something Went Wrong"), message);
    QPointer<QMessageBox> shown(alert);
    m_errorAlert = alert;
    // Any way of closing it clears the message, unless a newer one has taken its place.
    connect(alert, &QDialog::finished, this, [this, shown] {
        if (m_errorAlert == shown)
            m_errorMessage.reset();
    });
    // The alert blocks its window but not the code, so callers return straight away after
    // reporting an error.
    alert->open();
}

// The timer is tied to this view, so Qt drops the pending call if the view is destroyed before the
// notice has run its time.
void FriendsView::showStatus(const QString &text)
{
    m_statusMessage = text;
    m_status->setText(text);
    m_status->show();
    // A newer notice keeps its own time.
    QTimer::singleShot(m_statusLifetime, this, [this, text] {
        if (m_statusMessage != text)
            return;
        m_statusMessage.reset();
        m_status->hide();
    });
}

void FriendsView::shareMyLibrary()
{
    const std::vector<Book *> books = FriendsRules::myBooks(m_environment.context);
    // Checked before the panel opens, so the user is not asked for a place to save a file that
    // would hold no books.
    if (books.empty())
        return showError(FriendsRules::emptyLibraryMessage());
    const QString path =
        m_savePanel ? m_savePanel(this, FriendsRules::proposedFileName(m_environment.preferences)) : QString();
    // The panel was cancelled or none is set. The text is made after this point, so cancelling
    // costs no export and shows no message.
    if (path.isEmpty())
        return;
    const QString text = LibraryShareService::exportText(books, m_environment.preferences);
    if (const std::optional<QString> failure = FriendsRules::writeLibraryFile(path, text))
        return showError(*failure);
    showStatus(FriendsRules::savedText(path));
}

void FriendsView::importLibrary()
{
    const QString path = m_openPanel ? m_openPanel(this) : QString();
    if (!path.isEmpty())
        importChosenFile(path);
}

// Sorts the file into three cases: unreadable content gives an alert, a library file is imported
// at once because it names its owner, and a plain book list goes to a sheet that asks for the name
// first.
void FriendsView::importChosenFile(const QString &path)
{
    FriendsRules::FileContents contents = FriendsRules::readChosenFile(path);
    if (auto *failure = std::get_if<QString>(&contents))
        return showError(*failure);
    if (auto *parsed = std::get_if<LibraryShareService::ParsedLibrary>(&contents)) {
        QString error;
        // An absent notice means the file was refused, and in that case the callee has filled in
        // error. A notice means the library is already stored.
        if (const std::optional<QString> notice =
                FriendsRules::importLibraryFile(*parsed, m_environment.context, m_environment.preferences, &error))
            showStatus(*notice);
        else
            showError(error);
        return;
    }
    // The failure and the library file have been dealt with above, so the book list is what
    // remains; it is moved out, as contents is not used again.
    openImportSheet(std::get<FriendsRules::BookList>(std::move(contents)));
}

// Takes the list by value and moves it into the sheet, which keeps it until the user has given a
// name. A sheet still open from an earlier file is closed first, so two lists do not wait for a
// name at once.
void FriendsView::openImportSheet(FriendsRules::BookList list)
{
    if (m_importSheet)
        m_importSheet->close();
    auto *sheet = new GenericImportSheet(std::move(list), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_importSheet = sheet;
    // The handler holds on to its own sheet and does not read m_importSheet, which may already
    // refer to a later one by the time the signal is handled.
    QPointer<GenericImportSheet> guard(sheet);
    connect(sheet, &GenericImportSheet::importRequested, this, [this, guard] {
        if (!guard)
            return;
        // A blank name gives no notice, and then nothing has been imported: the sheet stays open
        // with its entries so the user can correct the name.
        if (const std::optional<QString> notice =
                FriendsRules::importBookList(guard->list(), guard->name(), guard->email(), m_environment.context)) {
            showStatus(*notice);
            // Comes last because the import reads the list, name and email from the sheet, and
            // accepting closes it, which with the attribute set above also leads to its deletion.
            guard->accept();
        }
    });
    sheet->open();
}

} // namespace tomekeeper
