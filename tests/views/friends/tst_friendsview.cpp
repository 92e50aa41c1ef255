/*
 * Drives the Friends screen against a fake backend that queues requests until a test answers them
 * by index, so the test decides when a network step ends. makeView puts the view on a shown
 * navigation stack; with a session in place, showing it starts a refresh round that reads the
 * invitations and then asks for mutual friends. Tests that need a session therefore mostly call
 * signIn, makeView and answerInvitations in that order before they act. The view and the helpers
 * work on one model context from the fixture, so people and libraries inserted by a test are what
 * the view lists. Waits with QTRY stand where the view catches up through the event loop.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/friendbook.h"
#include "models/friendlibrary.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/uuidtext.h"
#include "support/fakecloudsession.h"
#include "support/viewfixture.h"
#include "views/common/actiontile.h"
#include "views/common/navigationstack.h"
#include "views/common/subtlebutton.h"
#include "views/friends/friendinvitationpanel.h"
#include "views/friends/friendsrefreshloop.h"
#include "views/friends/friendsview.h"
#include "views/friends/genericimportsheet.h"
#include "views/people/borrowerdetailview.h"
#include "views/people/editfriendsheet.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace tomekeeper;

namespace {

// The signed-in user: signIn hands this ID to the fake session, and invitation() names it as the
// recipient.
const QUuid me = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001"));

// Pads n with zeros to the twelve digits of the last UUID group, so 2 ends in 000000000002. The
// same n gives the same ID, which lets a test compare the view's working ID with the row it sent.
QUuid invitationID(int n)
{
    return QUuid::fromString(QStringLiteral("dddddddd-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Builds one pending row as the backend would send it. The number sets both the ID and the day, so
// 2 was created on 2026-05-02 and is newer than 1. Keep n between 1 and 9: the day is a fixed 0
// followed by n, and 10 would give the day 010.
QJsonObject invitation(int n, const QString &senderName)
{
    return QJsonObject{{"id", uuidText(invitationID(n))},
                       {"sender_id", "bbbbbbbb-0000-0000-0000-000000000002"},
                       {"recipient_id", uuidText(me)},
                       {"sender_name", senderName},
                       {"sender_email", "bo@x.org"},
                       {"recipient_name", "Ann"},
                       {"recipient_email", "ann@x.org"},
                       {"status", "pending"},
                       {"created_at", QStringLiteral("2026-05-0%1T10:00:00Z").arg(n)}};
}

// The question mark ties the match to a query on the table itself. The call that answers an
// invitation goes to a path under /rest/v1/rpc and does not match.
bool isInvitationRead(const FakeBackendClient::Call &call)
{
    return call.target.startsWith(QStringLiteral("/rest/v1/friend_invitations?"));
}

} // namespace

// The Friends screen over a scripted backend: the invitation card and its answers, the rows and their
// removals, the library-owner pass, the notices and the file actions.
class TestFriendsView : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The store is built from the session, so the session has to exist first.
        m_fixture = std::make_unique<ViewFixture>();
        m_cloud = std::make_unique<FakeCloudSession>();
        m_store = std::make_unique<SharedLoanStore>(m_cloud->session());
    }
    void cleanup()
    {
        // Taken down in the reverse order of construction. The view was handed the store, the
        // session and parts of the fixture, so the stack that holds it goes first and the fixture
        // last.
        m_stack.reset();
        m_store.reset();
        m_cloud.reset();
        m_fixture.reset();
    }

    void signedOutWithNobodyShowsTheActionBarAndNoFriendsYet()
    {
        FriendsView *view = makeView();
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("friendsEmptyState"))->isVisible());
        QVERIFY(view->findChild<ActionTile *>(QStringLiteral("shareLibraryTile"))->isVisible());
        QVERIFY(view->findChild<ActionTile *>(QStringLiteral("importLibraryTile"))->isVisible());
        QVERIFY(labelTexts(view).contains(QStringLiteral("No Friends Yet")));
        // The panel exists even with no invitations and is only hidden, so it can be looked up
        // here.
        QVERIFY(!view->findChild<FriendInvitationPanel *>()->isVisibleTo(view));
        QCOMPARE(view->windowTitle(), QStringLiteral("Friends"));
        QStringList toolbar;
        // Flattens each action to text and tooltip joined by a bar, so that one comparison covers
        // the number of actions, their order, their wording and their tooltips.
        for (const QAction *action : view->actions())
            toolbar << action->text() + QLatin1Char('|') + action->toolTip();
        QCOMPARE(toolbar, (QStringList{"Import from Contacts\u2026|Import from Contacts\u2026",
                                       "Add Quillory Friend|Add Quillory Friend",
                                       "Share My Library|Save your library as a file to send to friends",
                                       "Import a Friend's Library|Open a library file a friend sent you"}));
        // Without a session the screen must stay off the network: no loop running and no request
        // queued.
        QVERIFY(!view->refreshLoop().isRunning());
        QCOMPARE(m_cloud->client().pendingCount(), 0);
    }

    // Names come from another account: `<b>Bo</b>` is shown as it was sent.
    void invitationsShowAboveTheEmptyStateAsPlainText()
    {
        // Signed in before the view is made, so that showing it queues the invitation read which
        // answerInvitations expects at index 0.
        signIn();
        FriendsView *view = makeView();
        answerInvitations({invitation(2, QStringLiteral("<b>Bo</b>")), invitation(1, QStringLiteral("Cy"))});
        auto *panel = view->findChild<FriendInvitationPanel *>();
        QVERIFY(panel->isVisible());
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("friendsEmptyState"))->isVisible());
        QCOMPARE(panel->findChildren<SubtleButton *>(QStringLiteral("acceptInvitationButton")).size(), 2);
        QStringList names;
        for (QLabel *label : panel->findChildren<QLabel *>(QStringLiteral("senderName"))) {
            // A QLabel guesses its format by default and would draw the tagged name in bold. Only
            // an explicit plain format shows the tags as letters.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            names << label->text();
        }
        QCOMPARE(names, (QStringList{"<b>Bo</b>", "Cy"}));
        QVERIFY(labelTexts(panel).contains(QStringLiteral("Wants to connect libraries with you.")));
    }

    // Accepting disables all four buttons until the answer and both syncs are over.
    void acceptingWaitsForTheAnswerAndBothSyncs()
    {
        signIn();
        // Everybody removed: the friends' sync still runs, with nobody.
        m_fixture->context().insert(std::make_unique<Borrower>(QStringLiteral("Dee")))->setIsRemoved(true);
        FriendsView *view = makeView();
        answerInvitations({invitation(2, QStringLiteral("Bo")), invitation(1, QStringLiteral("Cy"))});
        clickAccept(view, 0);
        // Row 0 is invitation 2, the first one sent. The working ID names that row, and its title
        // alone changes, while the buttons of both rows are locked.
        QCOMPARE(view->workingInvitationID(), invitationID(2));
        QCOMPARE(acceptTitles(view), (QStringList{"Accepting\u2026", "Accept"}));
        QCOMPARE(enabledButtons(view), 0);
        QVERIFY(m_cloud->client().pendingCall(0).target.startsWith(
            QStringLiteral("/rest/v1/rpc/respond_friend_invitation")));
        // The steps run one after another, each sent when the one before is answered: the call
        // that accepts, a new invitation read, then the syncs. An answered call leaves the queue,
        // so index 0 is first the accepting call and then the read.
        m_cloud->client().answerJson(0, QJsonDocument(invitation(2, QStringLiteral("Bo"))).toJson());
        QVERIFY(isInvitationRead(m_cloud->client().pendingCall(0)));
        // The new read leaves out invitation 2, so from here on one row remains, the one from Cy.
        m_cloud->client().answerJson(0, QJsonDocument(QJsonArray{invitation(1, QStringLiteral("Cy"))}).toJson());
        // The personal sync is under way; the buttons still wait.
        QVERIFY(m_cloud->client().pendingCount() > 0);
        QVERIFY(view->workingInvitationID().has_value());
        QCOMPARE(enabledButtons(view), 0);
        answerEverything();
        // Only the end of the syncs clears the working ID. One remaining row with both its buttons
        // usable then gives a count of 2.
        QTRY_VERIFY(!view->workingInvitationID().has_value());
        QCOMPARE(acceptTitles(view), QStringList{"Accept"});
        QCOMPARE(enabledButtons(view), 2);
        QVERIFY(FriendsRules::peopleToSync(m_fixture->context()).empty());
    }

    // Both answers share one working state, and it shows on the accept button, so that button
    // changes its title after a click on Decline too. What differs is the end: after the new
    // invitation read nothing more is sent and no sync is counted as active.
    void decliningReadsAcceptingAndStartsNoSync()
    {
        signIn();
        FriendsView *view = makeView();
        answerInvitations({invitation(1, QStringLiteral("Bo"))});
        QTest::mouseClick(view->findChild<SubtleButton *>(QStringLiteral("declineInvitationButton")), Qt::LeftButton);
        QCOMPARE(acceptTitles(view), QStringList{"Accepting\u2026"});
        QCOMPARE(view->findChild<SubtleButton *>(QStringLiteral("declineInvitationButton"))->text(),
                 QStringLiteral("Decline"));
        // Compared as bytes, so the order of the keys, the missing spaces and the upper-case ID
        // all count, although invitationID is written in lower case.
        QCOMPARE(m_cloud->client().pendingCall(0).body,
                 QByteArray(R"({"p_accept":false,"p_invitation_id":"DDDDDDDD-0000-0000-0000-000000000001"})"));
        // First the answer to the decline, then the invitation read that follows it. The empty
        // list clears the working ID at once and leaves the panel nothing to show.
        m_cloud->client().answerJson(0, QJsonDocument(invitation(1, QStringLiteral("Bo"))).toJson());
        m_cloud->client().answerJson(0, "[]");
        QVERIFY(!view->workingInvitationID().has_value());
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        QCOMPARE(m_cloud->session().activeSyncCount(), 0);
        QTRY_VERIFY(!view->findChild<FriendInvitationPanel *>()->isVisible());
    }

    void aFailedAnswerKeepsTheRowAndSaysSo()
    {
        signIn();
        FriendsView *view = makeView();
        answerInvitations({invitation(1, QStringLiteral("Bo"))});
        clickAccept(view, 0);
        // A failure ends the chain at its first step. No new invitation read goes out, which is
        // why the row stays and its two buttons come back.
        m_cloud->client().fail(0, BackendError::transport(QStringLiteral("The network is down")));
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        auto *alert = view->findChild<QMessageBox *>(QStringLiteral("somethingWentWrongAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Something Went Wrong"));
        // The alert has a fixed sentence; the text of the transport error does not appear in it.
        QCOMPARE(alert->text(), QStringLiteral("The friend invitation could not be updated. Please try again."));
        QCOMPARE(view->errorMessage(), alert->text());
        QCOMPARE(enabledButtons(view), 2);
        QCOMPARE(acceptTitles(view), QStringList{"Accept"});
        // The message lasts as long as the alert does: closing it with OK clears errorMessage.
        alert->button(QMessageBox::Ok)->click();
        QVERIFY(!view->errorMessage());
    }

    void rowsNameLibrariesByTheirPeople()
    {
        ModelContext &context = m_fixture->context();
        context.insert(std::make_unique<Borrower>(QStringLiteral("<b>Bo</b>"), QStringLiteral("bo@x.org")));
        context.insert(std::make_unique<Borrower>(QStringLiteral("Cy"), QStringLiteral("")));
        context.insert(std::make_unique<Borrower>(QStringLiteral("Dee"), QStringLiteral("dee@x.org 555-1234")));
        FriendLibrary *bos = library(QStringLiteral("Robert"), QStringLiteral("BO@X.ORG"), 1);
        library(QStringLiteral("dee"), {}, 0);
        FriendsView *view = makeView();
        QStringList titles;
        for (QLabel *label : view->findChildren<QLabel *>(QStringLiteral("libraryTitle")))
            titles << label->text();
        QCOMPARE(titles, (QStringList{"Dee", "<b>Bo</b>"}));
        QStringList counts;
        for (QLabel *label : view->findChildren<QLabel *>(QStringLiteral("bookCount")))
            counts << label->text();
        // Counts come in the same row order as the titles: dee has no books, Robert has one, and
        // one takes the singular.
        QCOMPARE(counts, (QStringList{"0 books", "1 book"}));
        QCOMPARE(view->waitingFriends().size(), 1u);
        QCOMPARE(view->waitingFriends().front()->name(), QStringLiteral("Cy"));
        // An empty contact gives no contact line.
        QVERIFY(view->findChildren<QLabel *>(QStringLiteral("waitingContact")).isEmpty());
        QVERIFY(view->findChild<QLabel *>(QStringLiteral("waitingHeader")));
        // Labels with a text; the symbol labels hold only a picture.
        for (QLabel *label : view->findChildren<QLabel *>())
            QVERIFY(label->text().isEmpty() || label->textFormat() == Qt::PlainText);
        // The edit buttons share one object name, so the loop looks for the one whose accessible
        // name and tooltip both carry the name exactly as stored, tags included.
        const QString editName = QStringLiteral("Edit <b>Bo</b>");
        bool found = false;
        for (QToolButton *edit : view->findChildren<QToolButton *>(QStringLiteral("editFriendButton")))
            found = found || (edit->accessibleName() == editName && edit->toolTip() == editName);
        QVERIFY(found);
        Q_UNUSED(bos);
    }

    // Follows three ways out of one view: a library row, a waiting row and an edit button. Bo has
    // a library by name and Cy has none, which gives one row of each kind.
    void rowsOpenTheirScreens()
    {
        ModelContext &context = m_fixture->context();
        Borrower *bo = context.insert(std::make_unique<Borrower>(QStringLiteral("Bo")));
        context.insert(std::make_unique<Borrower>(QStringLiteral("Cy")));
        FriendLibrary *shelf = library(QStringLiteral("Bo"), {}, 2);
        FriendsView *view = makeView();
        FriendLibrary *opened = nullptr;
        // The factory puts a bare widget in place of the library screen and records which library
        // it was asked for, so the test checks the choice without building the real screen.
        view->setLibraryScreenFactory([&opened](FriendLibrary &library, const ViewEnvironment &) -> QWidget * {
            opened = &library;
            auto *screen = new QWidget;
            screen->setObjectName(QStringLiteral("friendLibraryScreen"));
            return screen;
        });
        QTest::mouseClick(view->findChild<QAbstractButton *>(QStringLiteral("libraryLink")), Qt::LeftButton);
        QCOMPARE(opened, shelf);
        QCOMPARE(m_stack->top()->objectName(), QStringLiteral("friendLibraryScreen"));
        m_stack->pop();
        // Going back may take a few turns of the event loop, so the test waits for the view to be
        // on top and for its waiting rows to be there before it picks a button.
        QTRY_COMPARE(m_stack->top(), view);
        QTRY_VERIFY(!view->findChildren<QLabel *>(QStringLiteral("waitingName")).isEmpty());
        QAbstractButton *row = nullptr;
        // The object name of a waiting row has a varying part after the prefix, so the search goes
        // by the prefix. With Cy the only one waiting there is one match; with several, the last
        // would win.
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
            if (button->objectName().startsWith(QStringLiteral("waiting-")))
                row = button;
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        auto *page = qobject_cast<BorrowerDetailView *>(m_stack->top());
        QVERIFY(page);
        QCOMPARE(page->person().name(), QStringLiteral("Cy"));
        m_stack->pop();
        QTRY_COMPARE(m_stack->top(), view);
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("editFriendButton")), Qt::LeftButton);
        // Searched from the window, which finds the sheet whichever widget in it is the parent.
        // Comparing addresses shows that the form edits the person in the context and not a copy.
        auto *sheet = view->window()->findChild<EditFriendSheet *>();
        QVERIFY(sheet);
        QCOMPARE(&sheet->form().person(), bo);
        sheet->reject();
    }

    // Remove Library and Remove Friend ask first; Return and Escape answer Cancel, only a click removes.
    void removalsAskFirst_data()
    {
        // The answer column selects the branch that operates the box in the test below. Two kinds
        // of removal with five answers each give ten rows.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removes");
        for (const char *what : {"library", "friend"}) {
            QTest::addRow("%s, Return", what) << what << "return" << false;
            QTest::addRow("%s, Return on Remove", what) << what << "return on remove" << false;
            QTest::addRow("%s, Escape", what) << what << "escape" << false;
            QTest::addRow("%s, Cancel", what) << what << "cancel" << false;
            QTest::addRow("%s, Remove", what) << what << "remove" << true;
        }
    }
    void removalsAskFirst()
    {
        QFETCH(QString, what);
        QFETCH(QString, answer);
        QFETCH(bool, removes);
        ModelContext &context = m_fixture->context();
        Borrower *bo = context.insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        FriendLibrary *shelf = library(QStringLiteral("Bo"), QStringLiteral("bo@x.org"), 1);
        // Saved before the question is asked, so that a later hasChanges of false means something:
        // a refusal changed nothing, and a removal saved its own change.
        context.save();
        FriendsView *view = makeView();
        const bool library = what == QStringLiteral("library");
        // Both calls return while their box is still open, which is what lets the test go on and
        // answer it.
        if (library)
            view->confirmLibraryRemoval(*shelf);
        else
            view->confirmFriendRemoval(*bo);
        auto *box = view->findChild<QMessageBox *>(library ? QStringLiteral("removeLibraryConfirmation")
                                                           : QStringLiteral("removeFriendConfirmation"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(),
                 library ? QStringLiteral("Remove Bo's library?") : QStringLiteral("Remove Bo from Friends?"));
        QCOMPARE(box->informativeText(),
                 library ? FriendsRules::removeLibraryMessage() : FriendsRules::removeFriendMessage());
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        auto *remove = box->findChild<QPushButton *>(QStringLiteral("removeButton"));
        QCOMPARE(remove->text(), library ? QStringLiteral("Remove Library") : QStringLiteral("Remove Friend"));
        // The box is deleted once it is answered. The guarded pointer turns null at that moment,
        // so the test can wait for the end without touching a deleted object.
        QPointer<QMessageBox> guard(box);
        if (answer == QStringLiteral("return")) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (answer == QStringLiteral("return on remove")) {
            // Return on a focused dialog button normally presses it. With the focus on Remove the
            // box must still take it as Cancel.
            remove->setFocus();
            QTest::keyClick(remove, Qt::Key_Return);
        } else if (answer == QStringLiteral("escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (answer == QStringLiteral("cancel")) {
            box->button(QMessageBox::Cancel)->click();
        } else {
            // Reached for the answer remove, and for any other string that has no branch of its
            // own.
            remove->click();
        }
        QTRY_VERIFY(guard.isNull());
        QCoreApplication::processEvents();
        if (library) {
            // The flag is asked of the library object itself, so a removed library must still be
            // readable at this point.
            QCOMPARE(shelf->isDeleted(), removes);
            // The person stays, now waiting for a library.
            QVERIFY(!bo->isRemoved());
            // Bo counts as waiting only without a library: 1 once it is removed, 0 when the
            // question was refused.
            QTRY_COMPARE(view->waitingFriends().size(), removes ? 1u : 0u);
        } else {
            // Removing a friend marks the person and leaves the library in the context. It merely
            // drops out of the shown list, from 1 to 0.
            QCOMPARE(bo->isRemoved(), removes);
            QCOMPARE(context.hasChanges(), false);
            QVERIFY(!shelf->isDeleted());
            QTRY_COMPARE(view->shownLibraries().size(), removes ? 0u : 1u);
        }
    }

    // A library nobody owns gets its person when the screen is shown; a removed person of its name keeps it
    // hidden.
    void showingTheScreenGivesLibrariesTheirPeople()
    {
        // Dee is marked removed and has a library of the same name, while Eve has a library and no
        // person. Showing the view has to create Eve and leave Dee alone.
        ModelContext &context = m_fixture->context();
        context.insert(std::make_unique<Borrower>(QStringLiteral("Dee")))->setIsRemoved(true);
        library(QStringLiteral("Dee"), {}, 1);
        library(QStringLiteral("Eve"), QStringLiteral("eve@x.org"), 1);
        FriendsView *view = makeView();
        QTRY_COMPARE(view->shownLibraries().size(), 1u);
        QCOMPARE(view->shownLibraries().front()->name(), QStringLiteral("Eve"));
        // The removed Dee and the new Eve. A count of 3 would mean that a second Dee had been made
        // for the hidden library.
        QCOMPARE(context.count<Borrower>(), 2);
    }

    void aSecondNoticeOutlivesTheFirstTimer()
    {
        FriendsView *view = makeView();
        // With 300 ms for each notice, the first would end at 300 and the second, shown at about
        // 150, at about 450. The check at about 370 falls between the two, so a first timer left
        // running would have cleared the second notice by then.
        view->setStatusLifetime(std::chrono::milliseconds(300));
        auto *banner = view->findChild<QLabel *>(QStringLiteral("statusBanner"));
        view->showStatus(QStringLiteral("first"));
        QVERIFY(banner->isVisible());
        QTest::qWait(150);
        view->showStatus(QStringLiteral("second"));
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        QTest::qWait(220); // the first notice's time is over
        QCOMPARE(view->statusMessage(), QStringLiteral("second"));
        QVERIFY(banner->isVisible());
        QTRY_VERIFY(!view->statusMessage());
        // Ten milliseconds below the lifetime, to leave room for a timer that fires slightly
        // early.
        QVERIFY(sinceSecond.elapsed() >= 290);
        QVERIFY(!banner->isVisible());
    }

    void sharingAnEmptyLibraryAsksForBooksFirst()
    {
        FriendsView *view = makeView();
        bool asked = false;
        // Takes the place of the save dialog and notes whether it was opened. The empty library
        // must be noticed before that, so the flag stays false.
        view->setSavePanel([&asked](QWidget *, const QString &) {
            asked = true;
            return QString();
        });
        view->shareMyLibrary();
        QVERIFY(!asked);
        QCOMPARE(view->errorMessage(), QStringLiteral("Your library is empty \u2014 add some books first."));
    }

    // The user's own file is refused; a friend's is taken in with a notice.
    void sharingThenImportingTheOwnFile()
    {
        // One owned book and one on the wishlist: only Dune may end up in the shared file.
        m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        m_fixture->context().insert(std::make_unique<Book>(QStringLiteral("Wish")))->setOnWishlist(true);
        FriendsView *view = makeView();
        QTemporaryDir folder;
        QString proposed;
        // Receives the proposed file name and returns another path. The notice must then name the
        // file that was really written, with its upper-case ending kept.
        view->setSavePanel([&](QWidget *, const QString &name) {
            proposed = name;
            return folder.filePath(QStringLiteral("mine.TXT"));
        });
        view->shareMyLibrary();
        QCOMPARE(proposed, QStringLiteral("Quillory Library - A Friend.txt"));
        QCOMPARE(view->statusMessage(), QStringLiteral("Saved! Send \u201cmine.TXT\u201d to your friends."));
        QFile written(folder.filePath(QStringLiteral("mine.TXT")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(text.contains("Dune") && !text.contains("Wish"));

        // Reads back the file just written. It must be recognized as the user's own, which gives
        // an error and adds no library.
        view->setOpenPanel([&](QWidget *) { return folder.filePath(QStringLiteral("mine.TXT")); });
        view->importLibrary();
        QCOMPARE(view->errorMessage(),
                 QStringLiteral("That's your own library file \u2014 send it to a friend instead!"));
        QCOMPARE(m_fixture->context().count<FriendLibrary>(), 0);
    }

    // A plain list waits for its owner's name; the fields are empty again for the next import.
    void aBookListIsNamedBeforeItIsImported()
    {
        QTemporaryDir folder;
        QFile list(folder.filePath(QStringLiteral("list.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("Dune by Frank Herbert\n");
        // Closed before the import so that the line is on disk. The file object is kept only for
        // its name.
        list.close();
        FriendsView *view = makeView();
        view->setOpenPanel([&](QWidget *) { return list.fileName(); });
        view->importLibrary();
        GenericImportSheet *sheet = view->pendingImportSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->importButton()->text(), QStringLiteral("Import 1 Book"));
        // The button needs a name with something other than spaces in it, so both the empty field
        // and the three spaces leave it disabled.
        QVERIFY(!sheet->importButton()->isEnabled());
        sheet->nameField()->setText(QStringLiteral("   "));
        QVERIFY(!sheet->importButton()->isEnabled());
        // The spaces around the name are dropped on import: the notice below speaks of Cy. The
        // e-mail address goes into the library unchanged.
        sheet->nameField()->setText(QStringLiteral(" Cy "));
        sheet->emailField()->setText(QStringLiteral("cy@x.org"));
        QPointer<GenericImportSheet> guard(sheet);
        // Return in the name field imports as the button would. The sheet is deleted afterwards,
        // hence the guard.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(view->statusMessage(),
                 QStringLiteral("Imported Cy's library \u2014 1 books from \u201clist.txt\u201d. "
                                "Covers will fill in shortly. Added Cy to People."));
        QTRY_COMPARE(view->shownLibraries().size(), 1u);
        QCOMPARE(view->shownLibraries().front()->email(), QStringLiteral("cy@x.org"));

        // The same file again, now with a new sheet. Nothing typed for Cy may be left in it.
        view->importLibrary();
        sheet = view->pendingImportSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->nameField()->text(), QString());
        QCOMPARE(sheet->emailField()->text(), QString());
        sheet->nameField()->setText(QStringLiteral("Dee"));
        // The guard is pointed at the second sheet; it became null when the first was deleted.
        guard = sheet;
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull());
        // Still only the library from Cy: Escape imports nothing. The name Dee, typed and then
        // given up, must not come back in the next sheet either.
        QCOMPARE(m_fixture->context().count<FriendLibrary>(), 1);
        view->importLibrary();
        QCOMPARE(view->pendingImportSheet()->nameField()->text(), QString());
    }

    // One invitation read per round, the next after the pause; hiding the screen ends the rounds.
    void theRefreshLoopRunsWhileShownAndSignedIn()
    {
        signIn();
        FriendsView *view = makeView();
        // Set while the first round still waits for its answer, so the pause that follows is
        // already the short one.
        view->refreshLoop().setInterval(std::chrono::milliseconds(40));
        QVERIFY(view->refreshLoop().isRunning());
        answerInvitations({});
        // The round is over and the pause has just begun, so nothing is queued yet. The next line
        // waits for the read that ends the pause.
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        QTRY_COMPARE(m_cloud->client().pendingCount(), 1);
        QVERIFY(isInvitationRead(m_cloud->client().pendingCall(0)));
        m_cloud->client().answerJson(0, "[]");
        answerMutualFriends();
        // One round from showing the view and one after the pause.
        QCOMPARE(view->refreshLoop().roundsStarted(), 2);
        view->hide();
        QVERIFY(!view->refreshLoop().isRunning());
        // Three times the interval: a loop that was still running would have sent a read by now.
        QTest::qWait(120);
        QCOMPARE(m_cloud->client().pendingCount(), 0);
        // Showing the view again starts a round at once, without waiting out a pause, so the count
        // needs no QTRY.
        view->show();
        QCOMPARE(m_cloud->client().pendingCount(), 1);
        QVERIFY(isInvitationRead(m_cloud->client().pendingCall(0)));
    }

    // Signing in while the screen is open starts a run at once.
    void signingInStartsTheLoop()
    {
        FriendsView *view = makeView();
        QVERIFY(!view->refreshLoop().isRunning());
        FakeBackendClient &fake = m_cloud->client();
        // This test signs in by code instead of through signIn, because the view has to be open
        // before the session exists. The fake's user is set first, and answering the code check
        // completes the sign-in.
        fake.user = AuthUser{me, QStringLiteral("ann@x.org")};
        m_cloud->session().verifyCode(QStringLiteral("123456"), QStringLiteral("ann@x.org"), m_fixture->context(),
                                      [](const std::optional<CloudFailure> &, bool) {});
        fake.answer(0);
        QVERIFY(view->refreshLoop().isRunning());
        QStringList targets;
        // Signing in may queue other requests as well, in an order this test leaves open. It
        // therefore collects the paths, cut off before the query, and looks for the invitation
        // read among them.
        for (qsizetype index = 0; index < fake.pendingCount(); ++index)
            targets << fake.pendingCall(index).target.section(QLatin1Char('?'), 0, 0);
        QVERIFY(targets.contains(QStringLiteral("/rest/v1/friend_invitations")));
    }

    // Saves pictures for a person to look at and compares nothing; without the environment
    // variable the test is skipped.
    void screenshots_data()
    {
        QTest::addColumn<QString>("style");
        QTest::newRow("stained glass") << "stainedGlass";
        QTest::newRow("classic") << "classic";
    }
    void screenshots()
    {
        QFETCH(QString, style);
        const QString folder = qEnvironmentVariable("QUILLORY_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("Set QUILLORY_SCREENSHOTS to a folder to save the screen.");
        // Set before the view is made, so that the view is built in the chosen style.
        m_fixture->preferences().setValue("appearanceStyle", style);
        FriendsView *empty = makeView();
        empty->grab().save(folder + QStringLiteral("/friends-empty-") + style + QStringLiteral(".png"));
        QTemporaryDir files;
        {
            // The inner block ends the life of the file object, which flushes and closes it before
            // the import reads the file.
            QFile text(files.filePath(QStringLiteral("list.txt")));
            if (text.open(QIODevice::WriteOnly))
                text.write("Dune\nEmma\nMiddlemarch\n");
        }
        empty->setOpenPanel([&](QWidget *) { return files.filePath(QStringLiteral("list.txt")); });
        empty->importLibrary();
        // Gives the sheet a moment to be laid out before it is grabbed.
        QTest::qWait(50);
        empty->pendingImportSheet()->grab().save(folder + QStringLiteral("/friends-naming-sheet-") + style +
                                                 QStringLiteral(".png"));
        empty->pendingImportSheet()->reject();
        // Drops the empty view before the context is filled, so that the second view is built on
        // the finished data.
        m_stack.reset();

        ModelContext &context = m_fixture->context();
        context.insert(std::make_unique<Borrower>(QStringLiteral("Bo"), QStringLiteral("bo@x.org")));
        context.insert(std::make_unique<Borrower>(QStringLiteral("Cy Marlowe"), QStringLiteral("cy@x.org")));
        context.insert(std::make_unique<Borrower>(QStringLiteral("Dee"), QStringLiteral("555-1234")));
        library(QStringLiteral("Bo"), QStringLiteral("bo@x.org"), 12);
        library(QStringLiteral("Eve"), {}, 1);
        // Signed in only now: the first view was meant to be seen signed out, with no requests
        // waiting for an answer.
        signIn();
        FriendsView *view = makeView();
        answerInvitations({invitation(2, QStringLiteral("Fay Lindqvist")), invitation(1, QStringLiteral("<b>Bo</b>"))});
        view->showStatus(QStringLiteral("Imported Eve's library \u2014 1 books. Covers will fill in shortly."));
        QTest::qWait(50);
        view->grab().save(folder + QStringLiteral("/friends-list-") + style + QStringLiteral(".png"));
        view->findChild<QToolButton *>(QStringLiteral("editFriendButton"))->click();
        auto *edit = view->window()->findChild<EditFriendSheet *>();
        QTest::qWait(50);
        edit->grab().save(folder + QStringLiteral("/friends-edit-sheet-") + style + QStringLiteral(".png"));
        edit->reject();
    }

private:
    void signIn() { QVERIFY(m_cloud->signIn(me, m_fixture->context())); }
    // Builds the view on a new stack and shows it. The stack keeps the view, so the returned
    // pointer is good until m_stack is reset or makeView is called again. People and libraries
    // that should be there from the start have to be inserted before the call.
    FriendsView *makeView()
    {
        const ViewEnvironment environment{m_fixture->context(),       m_fixture->preferences(),
                                          m_cloud->session(),         *m_store,
                                          m_fixture->updateChecker(), m_fixture->reminders(),
                                          m_fixture->lending(),       m_fixture->scrollState(),
                                          m_fixture->covers(),        nullptr};
        m_stack = std::make_unique<NavigationStack>();
        auto *view = new FriendsView(environment);
        m_stack->setRoot(view);
        m_stack->resize(760, 620);
        m_stack->show();
        // Lets the showing and whatever it queued take effect, so that callers find the view ready
        // to be checked.
        QCoreApplication::processEvents();
        return view;
    }
    // Inserts a library with a random ID, a fixed date and the given number of books, named from
    // Book 0 upwards. It is neither saved nor given a person; a test that needs either sees to it
    // itself.
    FriendLibrary *library(const QString &name, const std::optional<QString> &email, int books)
    {
        ModelContext &context = m_fixture->context();
        auto *made = context.insert(std::make_unique<FriendLibrary>(QUuid::createUuid(), name, email,
                                                                    QDateTime(QDate(2026, 4, 2), QTime(9, 0))));
        for (int index = 0; index < books; ++index)
            context.insert(std::make_unique<FriendBook>(QStringLiteral("Book %1").arg(index)))->setLibrary(made);
        return made;
    }
    // The round the screen starts when shown: the invitations, then the friends' libraries.
    void answerInvitations(const QJsonArray &rows)
    {
        FakeBackendClient &fake = m_cloud->client();
        // With an empty queue this check leaves the helper before index 0 is read.
        QVERIFY(fake.pendingCount() >= 1);
        QVERIFY(isInvitationRead(fake.pendingCall(0)));
        fake.answerJson(0, QJsonDocument(rows).toJson());
        // Lets the request for mutual friends reach the queue before answerMutualFriends looks for
        // it.
        QCoreApplication::processEvents();
        answerMutualFriends();
    }
    // The round's friends' sync asks who the mutual friends are: nobody.
    void answerMutualFriends()
    {
        FakeBackendClient &fake = m_cloud->client();
        // Answers only if that request is at the head of the queue. Otherwise the helper just runs
        // the event loop and leaves other requests alone.
        if (fake.pendingCount() > 0 &&
            fake.pendingCall(0).target.startsWith(QStringLiteral("/rest/v1/rpc/list_mutual_cloud_friends")))
            fake.answerJson(0, "[]");
        QCoreApplication::processEvents();
    }
    // Whatever the syncs ask, the backend has nothing.
    void answerEverything()
    {
        FakeBackendClient &fake = m_cloud->client();
        // An answer can set off further requests, so the queue is drained from the front until it
        // stays empty. The limit of 200 ends a chain that never stops, and the comparison after
        // the loop then fails.
        for (int step = 0; step < 200 && fake.pendingCount() > 0; ++step)
            fake.answerJson(0, "[]");
        QCOMPARE(fake.pendingCount(), 0);
    }
    void clickAccept(FriendsView *view, int row)
    {
        QTest::mouseClick(view->findChildren<SubtleButton *>(QStringLiteral("acceptInvitationButton")).at(row),
                          Qt::LeftButton);
    }
    QStringList acceptTitles(FriendsView *view) const
    {
        QStringList titles;
        for (SubtleButton *button : currentButtons(view, QStringLiteral("acceptInvitationButton")))
            titles << button->text();
        return titles;
    }
    // Counts accept and decline buttons together, two for each invitation: two idle rows give 4,
    // one gives 2, and 0 means that all are locked.
    int enabledButtons(FriendsView *view) const
    {
        int enabled = 0;
        for (const char *name : {"acceptInvitationButton", "declineInvitationButton"})
            for (SubtleButton *button : currentButtons(view, QString::fromLatin1(name)))
                enabled += button->isEnabled() ? 1 : 0;
        return enabled;
    }
    // The rows being replaced wait for deletion; only those still shown count.
    static QList<SubtleButton *> currentButtons(FriendsView *view, const QString &name)
    {
        QList<SubtleButton *> shown;
        for (SubtleButton *button : view->findChildren<SubtleButton *>(name))
            if (button->isVisibleTo(view))
                shown << button;
        return shown;
    }
    // Collects labels at any depth, hidden and empty ones too, so callers look for a text in the
    // list and do not compare the whole.
    static QStringList labelTexts(QWidget *widget)
    {
        QStringList texts;
        for (QLabel *label : widget->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Members are destroyed from the last to the first, so this order repeats the one in cleanup:
    // the stack before the store, the session and the fixture.
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<FakeCloudSession> m_cloud;
    std::unique_ptr<SharedLoanStore> m_store;
    std::unique_ptr<NavigationStack> m_stack;
};

// Widgets need a QApplication, which this macro sets up. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFriendsView)
#include "tst_friendsview.moc"
