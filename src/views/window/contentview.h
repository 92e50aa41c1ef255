#pragma once

#include "views/common/viewenvironment.h"
#include "views/window/launchtask.h"
#include "views/window/sidebaritem.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QMessageBox;

namespace tomekeeper {

class InstallingOverlay;
class ModelContext;
class NavigationStack;
class NoticeBoard;
class NoticeOverlay;
class SidebarModel;
class StainedGlassTopBar;
class WelcomeView;

// The one window: the sidebar of sections, and the detail column with the chosen section's screen under
// the top bar. It opens on Add Books, runs the launch task when first shown, turns the shared-loan
// notifications into notices, shows the update checker's prompts and an overlay while an update installs.
// Its screens get the environment it is given, which the application builds and which outlives it.
class ContentView : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{860, 580};
    static constexpr QSize minimumContentSize{700, 460};
    static constexpr int minimumSidebarWidth = 170;

    explicit ContentView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~ContentView() override;

    // What every screen of the window is given.
    const ViewEnvironment &environment() const { return m_environment; }

    std::optional<SidebarItem> selection() const { return m_selection; }
    void setSelection(std::optional<SidebarItem> item);
    // The open-profile action of Lent Out and Borrowed by Me.
    void openProfile();

    // The first step of the launch task; the application plugs the daily backup in here before showing
    // the window.
    void setDailyBackup(std::function<void(ModelContext &)> writeDailyBackup);
    // Opens the walkthrough as a sheet over the window.
    void showWelcome();
    WelcomeView *welcomeView() const;

    ToolbarScrollState &scrollState() const { return m_environment.scrollState; }
    NoticeBoard &notices() const { return *m_notices; }
    NavigationStack &navigation() const { return *m_navigation; }
    StainedGlassTopBar &topBar() const { return *m_topBar; }
    SidebarModel &sidebarModel() const { return *m_sidebarModel; }
    // The screen at the root of the detail column.
    QWidget *sectionScreen() const;

signals:
    void launchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildDetail();
    void showSection();
    void syncSidebarSelection();
    LaunchTask::Steps launchSteps();
    void runLaunchTask();
    void followPrompt();
    void followInstalling();

    ViewEnvironment m_environment;
    NoticeBoard *m_notices;

    std::optional<SidebarItem> m_selection = SidebarItem::Scan;
    SidebarModel *m_sidebarModel = nullptr;
    QListView *m_sidebar = nullptr;
    StainedGlassTopBar *m_topBar = nullptr;
    NavigationStack *m_navigation = nullptr;
    NoticeOverlay *m_noticeOverlay = nullptr;
    InstallingOverlay *m_installingOverlay = nullptr;
    QPointer<WelcomeView> m_welcome;
    QPointer<QMessageBox> m_alert;
    std::function<void(ModelContext &)> m_dailyBackup;
    LaunchTask *m_launchTask = nullptr;
    bool m_launched = false;
    bool m_syncingSelection = false;
};

} // namespace tomekeeper
