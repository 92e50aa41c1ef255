#pragma once

#include "services/cloud/friendinvitationservice.h"
#include "services/imports/libraryshareservice.h"
#include "views/common/deferredcall.h"
#include "views/common/viewenvironment.h"
#include "views/friends/friendsrules.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace tomekeeper {

class Borrower;
class FriendInvitationPanel;
class FriendLibrary;
class FriendsRefreshLoop;
class GenericImportSheet;

// The Friends screen of the cloud edition: friend invitations, the friends' libraries under the names of
// their people, the people whose library has not arrived yet, and sharing or importing library files.
class FriendsView : public QWidget {
    Q_OBJECT

public:
    explicit FriendsView(const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~FriendsView() override;

    // Builds the screen pushed for a library row: FriendLibraryDetailView unless replaced.
    using LibraryScreenFactory = std::function<QWidget *(FriendLibrary &library, const ViewEnvironment &environment)>;
    void setLibraryScreenFactory(LibraryScreenFactory factory) { m_libraryScreen = std::move(factory); }
    // Opens the address-book import; without one its action does nothing.
    using ImportSheetOpener = std::function<void(QWidget *opener, const QSet<QString> &existingNames)>;
    void setImportSheetOpener(ImportSheetOpener opener) { m_openImport = std::move(opener); }
    // The save and open panels; each answers a path, or an empty text when cancelled.
    using SavePanel = std::function<QString(QWidget *parent, const QString &proposedName)>;
    using OpenPanel = std::function<QString(QWidget *parent)>;
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    // How long a notice stays.
    static constexpr std::chrono::milliseconds defaultStatusLifetime{6000};
    void setStatusLifetime(std::chrono::milliseconds lifetime) { m_statusLifetime = lifetime; }

    FriendsRefreshLoop &refreshLoop() const { return *m_loop; }

    // What the screen lists now.
    std::vector<FriendLibrary *> shownLibraries() const;
    std::vector<Borrower *> waitingFriends() const;

    void respond(const FriendInvitation &invitation, bool accepted);
    const std::optional<QUuid> &workingInvitationID() const { return m_workingInvitationID; }

    void shareMyLibrary();
    void importLibrary();
    void importChosenFile(const QString &path);
    void showStatus(const QString &text);
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    GenericImportSheet *pendingImportSheet() const;

    void openAddSheet();
    void openImportContacts();
    void openEditSheet(Borrower &person);
    void openLibrary(FriendLibrary &library);
    void openPerson(Borrower &person);
    // Both ask first; only their destructive button removes.
    void confirmLibraryRemoval(FriendLibrary &library);
    void confirmFriendRemoval(Borrower &person);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void rebuildPanel();
    QWidget *makeEmptyState();
    QWidget *makeList(const std::vector<FriendLibrary *> &libraries, const std::vector<Borrower *> &visible,
                      const std::vector<Borrower *> &waiting);
    QWidget *makeLibraryRow(FriendLibrary &library, Borrower *person, QWidget *parent);
    QWidget *makeWaitingRow(Borrower &person, QWidget *parent);
    void showLibraryMenu(FriendLibrary &library, Borrower *person, const QPoint &globalPosition);
    void showError(const QString &message);
    void finishInvitationAnswer();
    void openImportSheet(FriendsRules::BookList list);
    std::vector<Borrower *> visibleBorrowers() const;
    std::vector<FriendLibrary *> libraries() const;

    ViewEnvironment m_environment;
    LibraryScreenFactory m_libraryScreen;
    ImportSheetOpener m_openImport;
    SavePanel m_savePanel;
    OpenPanel m_openPanel;
    std::chrono::milliseconds m_statusLifetime = defaultStatusLifetime;
    FriendsRefreshLoop *m_loop;

    std::optional<QUuid> m_workingInvitationID;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;
    QPointer<GenericImportSheet> m_importSheet;
    QPointer<QMessageBox> m_errorAlert;

    QVBoxLayout *m_layout;
    QWidget *m_panelHolder;
    FriendInvitationPanel *m_panel;
    QWidget *m_content = nullptr;
    QLabel *m_status;
    DeferredCall m_rebuild{*this, [this] { rebuild(); }};
};

} // namespace tomekeeper
