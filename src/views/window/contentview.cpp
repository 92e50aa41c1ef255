/*
 * Assembles the main window and keeps its parts in step with the chosen section, the cloud session
 * and the update checker. A click in the sidebar or a call to setSelection stores the item in
 * m_selection; showSection then makes the matching screen the root of the navigation stack and
 * sets the sidebar highlight to agree. Signals from the shared services update badges, notices,
 * the update alert and the installing overlay. The first show event queues the launch task, whose
 * steps call back into this window.
 */
#include "views/window/contentview.h"

#include "buildconfig.h"
#include "models/booktitleorder.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/updates/updatechecker.h"
#include "store/modelcontext.h"
#include "views/common/accessibility.h"
#include "views/common/navigationstack.h"
#include "views/common/stainedglassbackground.h"
#include "views/common/stainedglasstopbar.h"
#include "views/common/symbols.h"
#include "views/common/theme.h"
#include "views/common/toolbarscrollstate.h"
#include "views/window/cloudsidebarfooter.h"
#include "views/window/installingoverlay.h"
#include "views/window/launchtask.h"
#include "views/window/noticeboard.h"
#include "views/window/noticeoverlay.h"
#include "views/window/saveprogressbar.h"
#include "views/window/sectionscreens.h"
#include "views/window/sidebarmodel.h"
#include "views/window/sidebarrowdelegate.h"
#include "views/window/updatealert.h"
#include "views/window/welcomeview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tomekeeper {

namespace {
// Room for the longest section title beside its count badge.
constexpr int initialSidebarWidth = 224;
} // namespace

// The order here matters: buildSidebar creates m_sidebarModel and m_sidebar, and buildDetail
// creates m_topBar and m_navigation, so both must run before the connections and the first
// showSection that use them. The notice board's callback reads m_environment, which is declared
// before m_notices and so is already set.
ContentView::ContentView(const ViewEnvironment &environment, QWidget *parent)
    : QMainWindow(parent)
    , m_environment(environment)
    , m_notices(new NoticeBoard(
          [this](std::function<void()> done) { m_environment.cloudSession.refreshBorrowRequests(done); }, this))
{
    // All Books' order is sorted on other threads while the window builds itself, so its first frame (at
    // launch or on the first click) does not wait for it.
    m_environment.context.attachment<BookTitleOrder>().prepareInBackground();
    CloudSession &cloudSession = m_environment.cloudSession;
    UpdateChecker &updateChecker = m_environment.updateChecker;
    setObjectName(QStringLiteral("contentView"));
    setWindowTitle(QStringLiteral("Quillory: Hollin Edition"));
    Accessibility::install();
    resize(defaultSize);

    // The window's accent colour.
    QPalette accent = palette();
    accent.setColor(QPalette::Highlight, Theme::sapphire());
    accent.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(accent);

    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("windowContent"));
    root->setMinimumSize(minimumContentSize);
    auto *layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, root);
    split->setObjectName(QStringLiteral("splitView"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->addWidget(buildSidebar());
    split->addWidget(buildDetail());
    // Extra width goes to the detail column when the window grows; the sidebar keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Wide enough at first for the footer's label on one line as well.
    const QWidget *footer = split->findChild<QWidget *>(QStringLiteral("sidebarFooter"));
    // The wider of the two wins: a footer hint of 250 gives columns of 250 and 610 in the 860 wide
    // window, while a hint of 200 leaves the sidebar at 224 and the detail at 636.
    const int sidebarWidth = std::max(initialSidebarWidth, footer ? footer->sizeHint().width() : 0);
    split->setSizes({sidebarWidth, defaultSize.width() - sidebarWidth});
    layout->addWidget(split);
    setCentralWidget(root);

    // Both overlays are children of the content widget, made after the splitter, so they stack
    // above it without taking space in the layout.
    m_noticeOverlay = new NoticeOverlay(*m_notices, root);
    m_installingOverlay = new InstallingOverlay(m_environment.preferences, root);

    connect(&cloudSession, &CloudSession::borrowRequestsChanged, this,
            [this] { m_sidebarModel->setBorrowRequestCount(m_environment.cloudSession.borrowRequestCount()); });
    connect(&cloudSession, &CloudSession::friendInvitationsChanged, this,
            [this] { m_sidebarModel->setFriendInvitationCount(m_environment.cloudSession.friendInvitationCount()); });
    // The signals tell of later changes, so the badges are given the current counts once by hand.
    m_sidebarModel->setBorrowRequestCount(cloudSession.borrowRequestCount());
    m_sidebarModel->setFriendInvitationCount(cloudSession.friendInvitationCount());
    connect(&cloudSession, &CloudSession::notificationPosted, m_notices, &NoticeBoard::receive);
    // Explicit saves whose failure is ignored stay silent; only the automatic save tells of a failure.
    connect(&m_environment.context, &ModelContext::saveFailed, m_notices,
            [this](const StoreError &error) { m_notices->automaticSaveFailed(error.description()); });
    connect(&m_environment.context, &ModelContext::saved, m_notices, &NoticeBoard::saveSucceeded);
    connect(&updateChecker, &UpdateChecker::promptChanged, this, &ContentView::followPrompt);
    connect(&updateChecker, &UpdateChecker::installingChanged, this, &ContentView::followInstalling);
    connect(&m_environment.scrollState, &ToolbarScrollState::isOverContentChanged, m_topBar,
            &StainedGlassTopBar::setOverContent);

    // The steps are only stored here; nothing runs before the first show event.
    m_launchTask = new LaunchTask(launchSteps(), this);
    connect(m_launchTask, &LaunchTask::finished, this, &ContentView::launchFinished);

    // Each of these brings the window in line with state that may have been set before the
    // connections above existed.
    showSection();
    followPrompt();
    followInstalling();
}

// Qt would delete the child widgets only in the base class destructor, after m_environment and the
// other members are gone. takeCentralWidget passes ownership to the caller, so the delete here
// takes down the screens and overlays while those members still exist.
ContentView::~ContentView()
{
    // Screens go before the shared pieces they were handed.
    delete takeCentralWidget();
}

// The column is made without a parent; the splitter adopts it when it is added. Both editions name
// their footer "sidebarFooter", and the constructor finds it by that name to work out the first
// sidebar width.
QWidget *ContentView::buildSidebar()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("sidebarColumn"));
    column->setMinimumWidth(minimumSidebarWidth);
    column->setAutoFillBackground(true);
    QPalette background = column->palette();
    // A factor of 103 divides the colour's brightness by 1.03, so a value of 206 becomes 200: just
    // enough to set the sidebar apart from the detail column.
    background.setColor(QPalette::Window, background.color(QPalette::Window).darker(103));
    column->setPalette(background);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);

    // A view does not own its model. With the window as parent, the model outlives the list, which
    // goes with the central widget.
    m_sidebarModel = new SidebarModel(buildconfig::cloudEdition, this);
    m_sidebar = new QListView(column);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("Sections"));
    m_sidebar->setModel(m_sidebarModel);
    // The view does not take ownership of a delegate either, so it is given the view as its
    // parent.
    m_sidebar->setItemDelegate(new SidebarRowDelegate(m_sidebar));
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setMouseTracking(true);
    // An unfilled viewport lets the column's darker background show through behind the rows.
    m_sidebar->viewport()->setAutoFillBackground(false);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_sidebar, 1);
    connect(m_sidebar->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Set while syncSidebarSelection moves the highlight, so that only changes from outside it
        // count as a choice of section.
        if (m_syncingSelection)
            return;
        const QModelIndexList rows = m_sidebar->selectionModel()->selectedRows();
        // An empty selection becomes nullopt, which shows the "Select a section" page.
        setSelection(rows.isEmpty() ? std::nullopt : std::optional(m_sidebarModel->itemAt(rows.first().row())));
    });

    if (buildconfig::cloudEdition) {
        auto *cloudFooter = new CloudSidebarFooter(m_environment.cloudSession, column);
        connect(cloudFooter, &QPushButton::clicked, this, [this] { setSelection(SidebarItem::Profile); });
        layout->addWidget(cloudFooter);
        return column;
    }
    auto *footer = new QWidget(column);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(12, 12, 12, 12);
    footerLayout->setSpacing(5);
    const QFont caption = Theme::font(Theme::TextStyle::Caption);
    auto *symbol = new QLabel(footer);
    symbol->setObjectName(QStringLiteral("sidebarFooterSymbol"));
    // The symbol is as tall as a line of the caption font, so it lines up with the label beside
    // it.
    const int symbolSize = QFontMetrics(caption).height();
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("internaldrive"), symbolSize,
                                      background.color(QPalette::WindowText), devicePixelRatioF()));
    auto *label = new QLabel(QStringLiteral("Hollin Edition \u00B7 On this computer"), footer);
    label->setObjectName(QStringLiteral("sidebarFooterLabel"));
    label->setFont(caption);
    // This stretch and the equal one after the label keep the pair centred at any sidebar width.
    footerLayout->addStretch(1);
    footerLayout->addWidget(symbol);
    footerLayout->addWidget(label);
    footerLayout->addStretch(1);
    layout->addWidget(footer);
    return column;
}

QWidget *ContentView::buildDetail()
{
    auto *detail = new StainedGlassBackground(m_environment.preferences);
    detail->setObjectName(QStringLiteral("detailColumn"));
    auto *layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBar = new StainedGlassTopBar(m_environment.preferences, detail);
    m_navigation = new NavigationStack(detail);
    layout->addWidget(m_topBar);
    layout->addWidget(m_navigation, 1);
    layout->addWidget(new SaveProgressBar(m_environment.context, detail));
    connect(m_topBar, &StainedGlassTopBar::backRequested, m_navigation, &NavigationStack::pop);
    // A null screen still reaches the top bar, but there are no scroll backgrounds to clear in it.
    connect(m_navigation, &NavigationStack::topChanged, this, [this](QWidget *screen, bool canGoBack) {
        if (screen)
            StainedGlassBackground::clearScrollBackgrounds(screen);
        m_topBar->setScreen(screen, canGoBack);
    });
    return detail;
}

QWidget *ContentView::sectionScreen() const
{
    return m_navigation->root();
}

// An item this edition does not list is ignored and the current section stays. Choosing the
// current section again also does nothing, so its screen is not rebuilt: setting Scan on a new
// window returns early, because m_selection starts there. Passing nullopt is valid and clears the
// choice.
void ContentView::setSelection(std::optional<SidebarItem> item)
{
    if (item && !SidebarItemCases::isListed(*item, buildconfig::cloudEdition))
        return;
    if (item == m_selection)
        return;
    m_selection = item;
    showSection();
}

void ContentView::openProfile()
{
    setSelection(SidebarItem::Profile);
}

// Makes a new screen on every call instead of keeping one for each section. It reads m_selection,
// so callers must store the new item first.
void ContentView::showSection()
{
    // Every section starts with the top bar in its resting look.
    m_environment.scrollState.setOverContent(false);
    QWidget *screen = nullptr;
    if (m_selection) {
        screen = SectionScreens::make(*m_selection, m_environment, SectionScreens::Actions{[this] { openProfile(); }});
    } else {
        auto *none = new QLabel(QStringLiteral("Select a section"));
        none->setObjectName(QStringLiteral("noSelection"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(Theme::font(Theme::TextStyle::Body));
        QPalette secondary = none->palette();
        secondary.setColor(QPalette::WindowText, Theme::secondaryText(palette()));
        none->setPalette(secondary);
        screen = none;
    }
    m_navigation->setRoot(screen);
    syncSidebarSelection();
}

// Moves the highlight to match m_selection, never the other way round. Without the flag, the
// selectionChanged this causes would run setSelection again from inside showSection; clearing the
// list because an item has no row would even reset m_selection to nullopt. The signal arrives
// during the calls below, so the flag can be dropped straight after them.
void ContentView::syncSidebarSelection()
{
    m_syncingSelection = true;
    const int row = m_selection ? m_sidebarModel->rowOf(*m_selection) : -1;
    if (row >= 0) {
        const QModelIndex index = m_sidebarModel->index(row);
        m_sidebar->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        m_sidebar->selectionModel()->clearSelection();
    }
    m_syncingSelection = false;
}

// The function is only stored. The launch step looks it up when it runs, so it can be set after
// construction but has to be in place before the launch task starts.
void ContentView::setDailyBackup(std::function<void(ModelContext &)> writeDailyBackup)
{
    m_dailyBackup = std::move(writeDailyBackup);
}

void ContentView::showWelcome()
{
    // m_welcome is a guarded pointer and the view deletes itself on closing, so this turns away a
    // second sheet only while the first still exists.
    if (m_welcome)
        return;
    m_welcome = new WelcomeView(m_environment.preferences, this);
    m_welcome->setAttribute(Qt::WA_DeleteOnClose);
    m_welcome->open();
}

WelcomeView *ContentView::welcomeView() const
{
    return m_welcome;
}

void ContentView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Hiding the window and showing it again must not repeat the launch steps.
    if (m_launched)
        return;
    m_launched = true;
    // After the window is on screen, so the walkthrough opens over it.
    QTimer::singleShot(0, this, &ContentView::runLaunchTask);
}

// The steps capture the window and read its members when they run, not now. That lets the
// constructor build them before the daily backup has been set.
LaunchTask::Steps ContentView::launchSteps()
{
    LaunchTask::Steps steps;
    steps.writeDailyBackup = [this] {
        // Calling an empty std::function would throw, so a window without a backup skips this
        // step.
        if (m_dailyBackup)
            m_dailyBackup(m_environment.context);
    };
    steps.restoreSession = [this](std::function<void()> done) {
        m_environment.cloudSession.restoreSession(m_environment.context, done);
    };
    steps.showWelcomeOnLaunch = [this] { return m_environment.preferences.showWelcomeOnLaunch(); };
    steps.showWelcome = [this] { showWelcome(); };
    steps.checkForUpdate = [this] { m_environment.updateChecker.checkIfDue(m_environment.cloudSession); };
    return steps;
}

void ContentView::runLaunchTask()
{
    m_launchTask->run();
}

// Keeps at most one alert, matched to the checker's prompt by id. With alert A open, a signal that
// still carries A changes nothing, one carrying B closes A and opens B, and one with no prompt
// just closes A. m_alert is a guarded pointer, so an alert that has been deleted counts as none.
void ContentView::followPrompt()
{
    const std::optional<UpdateChecker::Prompt> &prompt = m_environment.updateChecker.prompt();
    if (m_alert) {
        if (prompt && m_alert->property("promptID").toUuid() == prompt->id)
            return;
        // Replaced or withdrawn: the old alert goes without touching the newer prompt.
        m_alert->close();
    }
    if (!prompt)
        return;
    m_alert = UpdateAlert::open(*prompt, m_environment.updateChecker, this);
    // The id stays with the alert so the next call can tell whether it still belongs to the
    // current prompt.
    m_alert->setProperty("promptID", prompt->id);
}

// Becoming visible also makes the overlay centre and raise itself, through its own showEvent.
void ContentView::followInstalling()
{
    m_installingOverlay->setVisible(m_environment.updateChecker.installing());
}

} // namespace tomekeeper
