// The cloud sandbox: a private PostgreSQL with the backend schema, the loopback gateway in front of it, two
// seeded accounts, and the cloud-edition window pointed at the gateway, for a person to try or for a
// screenshot. Everything lives in a temporary folder and goes when the sandbox ends; sign-in codes are
// printed here, nothing leaves the machine. The lending sections also get a shared loan of Dune from Ann
// to Bo, one of Persuasion from Bo to Ann and Bo's pending request to borrow Emma; signed in, Ann's library
// is synced before they show. --returning starts Ann's shared return of Persuasion from its detail sheet and
// keeps the backend's answer back, so the screen stays mid-return (the sheet goes to file-sheet.png).
//
//   cloudsandbox [--section profile|lent-out|lending-requests|borrowed-by-me|friends|friend-library]
//                [--appearance stainedGlass|classic] [--books list|covers]
//                [--state signed-out|code|signed-in] [--returning] [--screenshot file.png]

#include "app/tomekeeperapp.h"
#include "models/borrowedbook.h"
#include "models/friendlibrary.h"
#include "platform/backend/authsessionfilestorage.h"
#include "platform/desktop/preferences.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "store/modelcontainer.h"
#include "support/backend/backendgateway.h"
#include "support/backend/backendsql.h"
#include "support/backend/testpostgres.h"
#include "views/borrowed/borrowedbookdetailsheet.h"
#include "views/borrowed/borrowedfromothersview.h"
#include "views/friends/friendsview.h"
#include "views/profile/profileview.h"
#include "views/window/contentview.h"
#include "views/window/sidebaritem.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace tomekeeper;

namespace {

// These addresses are more than sign-in names: the seeded people lists carry them as contact info,
// which is what ties a listed person to an account. Changing one here changes both uses together.
const QString annEmail = QStringLiteral("ann@x.org");
const QString boEmail = QStringLiteral("bo@x.org");
const QString cyEmail = QStringLiteral("cy@x.org");

// Flushes after each line, because standard output is block buffered when it goes to a pipe or
// file, and a sign-in code would otherwise stay unseen while the window is open.
void say(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The user ids that addAccount returned, kept as text and passed on as statement parameters.
struct Accounts {
    QString ann;
    QString bo;
};

// Lays down what every section needs: two named accounts, their books and Ann's list of people.
// The ok chain short-circuits, so the first failing statement keeps the later ones from running.
// The books and people are inserted as their owner, since the inserts name no user_id while
// seedLending looks books up by it.
std::optional<Accounts> seed(BackendSql &sql)
{
    const QString ann = sql.addAccount(annEmail);
    const QString bo = sql.addAccount(boEmail);
    if (ann.isEmpty() || bo.isEmpty())
        return std::nullopt;
    // The doubled quote is SQL's escape for an apostrophe inside a literal, so the stored name is
    // Ann's Library.
    bool ok = sql.admin(QStringLiteral("update public.profiles set display_name = 'Ann', library_name = 'Ann''s "
                                       "Library' where user_id = $1"),
                        {ann.toUtf8()})
                  .ok();
    ok = ok &&
         sql.admin(QStringLiteral("update public.profiles set display_name = 'Bo' where user_id = $1"), {bo.toUtf8()})
             .ok();
    const QString book = QStringLiteral("insert into public.books (id, title, author, quantity, date_added) values "
                                        "(gen_random_uuid(), $1, $2, 1, now())");
    // Later steps rely on these titles: seedLending lends Dune and has Bo ask for Emma, both
    // Ann's. From Bo's books, Persuasion is lent to Ann and Middlemarch is what she asks for in
    // seedFriends.
    for (const auto &[title, author] : {std::pair{"Dune", "Frank Herbert"}, std::pair{"Emma", "Jane Austen"},
                                        std::pair{"The Hobbit", "J. R. R. Tolkien"}})
        ok = ok && sql.as(ann, book, {QByteArray(title), QByteArray(author)}).ok();
    for (const auto &[title, author] :
         {std::pair{"Persuasion", "Jane Austen"}, std::pair{"Middlemarch", "George Eliot"}})
        ok = ok && sql.as(bo, book, {QByteArray(title), QByteArray(author)}).ok();
    const QString person = QStringLiteral("insert into public.borrowers (id, name, contact_info, date_added) values "
                                          "(gen_random_uuid(), $1, $2, now())");
    // Ann lists Bo's e-mail, which gives Bo a pending invitation from Ann.
    ok = ok && sql.as(ann, person, {QByteArray("Bo"), boEmail.toUtf8()}).ok();
    // No contact info is given, so this entry does not tie Ann to the account that seedFriends
    // makes for Cy.
    ok = ok && sql.as(ann, person, {QByteArray("Cy Neighbour"), std::nullopt}).ok();
    if (!ok)
        return std::nullopt;
    return Accounts{ann, bo};
}

// Ann has lent Dune to Bo through the cloud, Bo has lent her Persuasion, and Bo asks to borrow Emma.
bool seedLending(BackendSql &sql, const Accounts &accounts)
{
    // The ids were generated by the database during seed, so the book has to be looked up by title
    // and owner. Anything but exactly one row means the seed is not as expected, and nothing is
    // lent.
    const PgResult persuasion =
        sql.as(accounts.bo, QStringLiteral("select id from public.books where title = 'Persuasion' and user_id = $1"),
               {accounts.bo.toUtf8()});
    if (!persuasion.ok() || persuasion.rows() != 1)
        return false;
    // The first two parameters set the direction: the owner is Bo and the borrower is Ann. The
    // dates are relative to now, 4 days back and 24 ahead, so the loan is a 28-day one that is
    // never overdue at launch.
    if (!sql.admin(QStringLiteral("insert into public.shared_loans (owner_id, borrower_id, owner_local_book_id, "
                                  "owner_local_loan_id, title, author, owner_name, borrower_name, checkout_date, "
                                  "due_date) values ($1, $2, $3, gen_random_uuid(), 'Persuasion', 'Jane Austen', 'Bo', "
                                  "'Ann', now() - interval '4 days', now() + interval '24 days')"),
                   {accounts.bo.toUtf8(), accounts.ann.toUtf8(), persuasion.value()})
             .ok())
        return false;
    const PgResult dune =
        sql.as(accounts.ann, QStringLiteral("select id from public.books where title = 'Dune' and user_id = $1"),
               {accounts.ann.toUtf8()});
    if (!dune.ok() || dune.rows() != 1)
        return false;
    // The same statement with the roles swapped: Ann owns and Bo borrows. Here 9 days have gone
    // and 12 are left, out of 21.
    const bool lent =
        sql.admin(QStringLiteral("insert into public.shared_loans (owner_id, borrower_id, owner_local_book_id, "
                                 "owner_local_loan_id, title, author, owner_name, borrower_name, checkout_date, "
                                 "due_date) values ($1, $2, $3, gen_random_uuid(), 'Dune', 'Frank Herbert', 'Ann', "
                                 "'Bo', now() - interval '9 days', now() + interval '12 days')"),
                  {accounts.ann.toUtf8(), accounts.bo.toUtf8(), dune.value()})
            .ok();
    // A request names the book by its title, not by an id, so the text has to match the title
    // given in seed.
    return lent && sql.admin(QStringLiteral("insert into public.borrow_requests (lender_id, requester_id, "
                                            "requester_name, requester_email, book_title) values ($1, $2, 'Bo', $3, "
                                            "'Emma')"),
                             {accounts.ann.toUtf8(), accounts.bo.toUtf8(), boEmail.toUtf8()})
                       .ok();
}

// Bo has accepted Ann's invitation, so his library reaches her Friends screen; Cy, whom Ann has not
// listed, invites her; Dee, listed by Ann, has no account.
bool seedFriends(BackendSql &sql, const Accounts &accounts)
{
    // Cy's account is made here and not in seed, so the other sections run with two accounts.
    const QString cy = sql.addAccount(cyEmail);
    if (cy.isEmpty())
        return false;
    bool ok =
        sql.admin(QStringLiteral("update public.profiles set display_name = 'Cy' where user_id = $1"), {cy.toUtf8()})
            .ok();
    // The select is run for the effect of the function it calls, once for each pending invitation
    // addressed to Bo. It runs as Bo, because he is the one who answers. Ann's listing of him in
    // seed has to come first, or there is no invitation to accept.
    ok = ok && sql.as(accounts.bo,
                      QStringLiteral("select public.respond_friend_invitation(id, true) from public.friend_invitations "
                                     "where recipient_id = $1 and status = 'pending'"),
                      {accounts.bo.toUtf8()})
                   .ok();
    // The same mechanism in the other direction: Cy lists Ann's address, which leaves an
    // invitation waiting for her. It is not answered here, so the Friends screen has one to show.
    ok = ok && sql.as(cy,
                      QStringLiteral("insert into public.borrowers (id, name, contact_info, date_added) values "
                                     "(gen_random_uuid(), 'Ann', $1, now())"),
                      {annEmail.toUtf8()})
                   .ok();
    // Ann has asked Bo for Middlemarch.
    ok = ok && sql.admin(QStringLiteral("insert into public.borrow_requests (lender_id, requester_id, "
                                        "requester_name, requester_email, book_title) values ($1, $2, 'Ann', $3, "
                                        "'Middlemarch')"),
                         {accounts.bo.toUtf8(), accounts.ann.toUtf8(), annEmail.toUtf8()})
                   .ok();
    // Dee has no account yet: she waits for a library.
    ok = ok &&
         sql.as(accounts.ann, QStringLiteral("insert into public.borrowers (id, name, contact_info, date_added) values "
                                             "(gen_random_uuid(), 'Dee', 'dee@x.org', now())"))
             .ok();
    return ok;
}

// Groups the sections that show shared loans or requests. The answer decides whether seedLending
// runs, whether Ann's library is synced first and whether main waits for loans or requests to
// load. Friends has its own branches for all of these.
bool isLendingSection(SidebarItem section)
{
    return section == SidebarItem::CheckedOut || section == SidebarItem::LendingRequests ||
           section == SidebarItem::BorrowedByMe;
}

// Turns the command-line word into a sidebar item, or nothing for an unknown word. Two words give
// Friends; main looks at the word again later to tell whether a library should be opened as well.
std::optional<SidebarItem> sectionNamed(const QString &name)
{
    if (name == QLatin1String("profile"))
        return SidebarItem::Profile;
    if (name == QLatin1String("lent-out"))
        return SidebarItem::CheckedOut;
    if (name == QLatin1String("lending-requests"))
        return SidebarItem::LendingRequests;
    if (name == QLatin1String("borrowed-by-me"))
        return SidebarItem::BorrowedByMe;
    if (name == QLatin1String("friends") || name == QLatin1String("friend-library"))
        return SidebarItem::Friends;
    return std::nullopt;
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for edits by the user.
// Emitting it by hand makes the form react as if the text had been typed. The field must not be
// null.
void type(QLineEdit *field, const QString &text)
{
    field->setText(text);
    emit field->textEdited(text);
}

// Drives the profile screen to the asked state through its own controls and operations.
bool reachState(const QString &state, ContentView &window, BackendGateway &gateway, CloudSession &session)
{
    // The app starts signed out in a fresh folder, so there is nothing to do, and the profile
    // screen need not exist yet.
    if (state == QLatin1String("signed-out"))
        return true;
    auto *profile = window.findChild<ProfileView *>();
    if (!profile)
        return false;
    type(profile->findChild<QLineEdit *>(QStringLiteral("cloudEmailField")), annEmail);
    profile->sendCode();
    // qWaitFor keeps the event loop running, which the asynchronous request needs in order to
    // finish; a blocking wait would stall it. Waiting for the busy flag to clear as well means the
    // form is ready for the next step.
    if (!QTest::qWaitFor([&] { return profile->cloudCodeWasSent() && !profile->cloudBusy(); }, 10000))
        return false;
    if (state == QLatin1String("code"))
        return true;
    // The code is taken straight from the gateway, which stands in for reading the e-mail.
    const std::optional<QString> code = gateway.lastCode(annEmail);
    if (!code)
        return false;
    type(profile->findChild<QLineEdit *>(QStringLiteral("cloudCodeField")), *code);
    profile->verifyCode();
    // Being signed in is not enough by itself: the profile screen must also have finished its
    // work, so that main does not change the section in the middle of it.
    return QTest::qWaitFor([&] { return session.isSignedIn() && !profile->cloudBusy(); }, 10000);
}

} // namespace

// The order of the locals matters, as they are destroyed in reverse: the app goes first, then the
// SQL connection and the gateway, then the server, and the home folder last. Returns 0 on success,
// 2 for an unknown section and 1 when a later step fails.
int main(int argc, char *argv[])
{
    // Settings, library and session all go to a folder of the sandbox's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication exists, so that no path is worked out from the user's real folders.
    // Each variable gets its own folder named after it in lower case: XDG_DATA_HOME becomes
    // xdg_data_home under the home folder.
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, QDir(home.path()).filePath(QString::fromLatin1(variable).toLower()).toUtf8());

    QApplication application(argc, argv);
    // QStandardPaths and QSettings build their paths from these two names, so they are set before
    // the app starts.
    QApplication::setOrganizationName(QStringLiteral("Quillory"));
    QApplication::setApplicationName(QStringLiteral("Quillory Hollin Edition"));
    QApplication::setDesktopFileName(QStringLiteral("quillory"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sectionOption(
        QStringLiteral("section"),
        QStringLiteral("profile, lent-out, lending-requests, borrowed-by-me, friends or friend-library."),
        QStringLiteral("section"), QStringLiteral("profile"));
    const QCommandLineOption styleOption(QStringLiteral("appearance"), QStringLiteral("stainedGlass or classic."),
                                         QStringLiteral("style"), QStringLiteral("stainedGlass"));
    const QCommandLineOption booksOption(QStringLiteral("books"), QStringLiteral("list or covers."),
                                         QStringLiteral("view"), QStringLiteral("list"));
    const QCommandLineOption stateOption(QStringLiteral("state"),
                                         QStringLiteral("signed-out, code (a code sent to Ann) or signed-in (as Ann)."),
                                         QStringLiteral("state"), QStringLiteral("signed-out"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"), QStringLiteral("Save the window to this PNG and quit."), QStringLiteral("file"));
    // Has no value name, so the parser treats it as a plain switch.
    const QCommandLineOption returningOption(
        QStringLiteral("returning"),
        QStringLiteral("Borrowed by Me, signed in: a shared return held mid-call, from the detail sheet."));
    parser.addOptions({sectionOption, styleOption, booksOption, stateOption, returningOption, screenshotOption});
    // Handles --help and unknown options itself by printing a text and ending the process, so the
    // code below sees options it knows.
    parser.process(application);
    // Checked before the server is started, so a mistyped section fails at once and not after the
    // cluster has been built.
    const std::optional<SidebarItem> section = sectionNamed(parser.value(sectionOption));
    if (!section) {
        say(QStringLiteral("Unknown section: ") + parser.value(sectionOption));
        return 2;
    }

    TestPostgres postgres;
    if (postgres.start() != TestPostgres::Start::started) {
        say(QStringLiteral("PostgreSQL could not be started: ") + postgres.errorString());
        return 1;
    }
    const QString database = postgres.freshDatabase();
    BackendGateway gateway(postgres.connectionString(database));
    // The name is tested first, so the gateway does not begin to listen when there is no database
    // behind it.
    if (database.isEmpty() || !gateway.listen()) {
        say(QStringLiteral("The gateway could not be started: ") + gateway.errorString());
        return 1;
    }
    // Installed before any sign-in can happen, so codes asked for by hand in the window are
    // printed as well as those asked for by reachState.
    gateway.setCodeObserver([](const QString &email, const QString &code) {
        say(QStringLiteral("Sign-in code for %1: %2").arg(email, code));
    });
    // A connection of its own to the same database, past the gateway, so the data is in place
    // before the app makes its first request.
    BackendSql sql(postgres.connect(database));
    const std::optional<Accounts> accounts = seed(sql);
    // The basic seed runs first and the extra data depends on the section, at most one of the two
    // sets. An empty result stops the condition before the accounts are dereferenced.
    if (!accounts || (isLendingSection(*section) && !seedLending(sql, *accounts)) ||
        (*section == SidebarItem::Friends && !seedFriends(sql, *accounts))) {
        say(QStringLiteral("The accounts could not be seeded."));
        return 1;
    }
    say(QStringLiteral("Backend at %1; accounts %2 (Ann) and %3 (Bo).")
            .arg(gateway.url().toString(), annEmail, boEmail));

    TomekeeperApp quillory;
    // Given before start, so the app comes up with the gateway as its backend. The session file
    // lies in the home folder, so a sign-in does not carry over to the next run.
    quillory.setCloudClientSettings(
        {BackendClientConfiguration{gateway.url(), gateway.apiKey(), true, {}},
         std::make_shared<AuthSessionFileStorage>(QDir(home.path()).filePath(QStringLiteral("session")),
                                                  QStringLiteral("auth-session"))});
    if (!quillory.start())
        return 1;
    // Written before the window is shown, so it first appears in the asked style. The welcome is
    // switched off so that it does not cover the asked section.
    quillory.preferences().setValue(Preferences::appearanceStyleKey, parser.value(styleOption));
    quillory.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
    quillory.preferences().setValue(Preferences::bookViewModeKey, parser.value(booksOption));
    ContentView &window = quillory.window();
    // A picture cannot be scrolled, so the window is made taller for a screenshot, 1500 instead of
    // 860, at the same width.
    window.resize(1180, parser.isSet(screenshotOption) ? 1500 : 860);
    window.show();
    // Signing in goes through the profile screen; the asked section shows afterwards.
    const QString state = parser.value(stateOption);
    // The other states need the profile screen in place, since reachState looks for it among the
    // window's children and uses its fields.
    window.setSelection(state == QLatin1String("signed-out") ? *section : SidebarItem::Profile);
    if (!reachState(state, window, gateway, quillory.cloudSession())) {
        say(QStringLiteral("The screen did not reach the state ") + state);
        return 1;
    }
    CloudSession &session = quillory.cloudSession();
    // Depends on the real session and not on the option's text, so with signed-out or code the
    // sync and the later waits are skipped.
    if (session.isSignedIn() && (isLendingSection(*section) || *section == SidebarItem::Friends)) {
        // The shared loan names one of Ann's books, and her people name Bo: both arrive with her sync.
        bool synced = false;
        // The sync ends in a callback, so the flag and the wait turn it into a step that is over
        // before the section is shown.
        session.syncPersonalLibrary(quillory.container().mainContext(), [&synced] { synced = true; });
        if (!QTest::qWaitFor([&] { return synced; }, 20000)) {
            say(QStringLiteral("Ann's library did not sync."));
            return 1;
        }
    }
    window.setSelection(*section);
    if (session.isSignedIn() && isLendingSection(*section)) {
        SharedLoanStore &store = *quillory.sharedLoanStore();
        // Says when the section has something to show. Requests are counted by the session, and
        // Bo's for Emma makes the count at least one. The other two sections need a loan in the
        // store and no load under way, so a half-filled list does not pass.
        const auto loaded = [&] {
            if (*section == SidebarItem::LendingRequests)
                return session.borrowRequestCount() > 0;
            return !store.loans().isEmpty() && !store.isLoading();
        };
        if (!QTest::qWaitFor(loaded, 20000)) {
            say(QStringLiteral("The shared loans or requests did not load."));
            return 1;
        }
    }
    if (session.isSignedIn() && *section == SidebarItem::Friends) {
        // The screen's first round brings Cy's invitation and Bo's library.
        ModelContext &context = quillory.container().mainContext();
        // All three must hold at once: the invitation is there, a library has been stored and no
        // sync is active. Without the last, a picture could be taken while rows are still
        // changing.
        const auto arrived = [&] {
            return !session.friendInvitations().isEmpty() && context.count<FriendLibrary>() > 0 &&
                   session.activeSyncCount() == 0;
        };
        if (!QTest::qWaitFor(arrived, 20000)) {
            say(QStringLiteral("The invitation or Bo's library did not arrive."));
            return 1;
        }
        if (parser.value(sectionOption) == QLatin1String("friend-library")) {
            auto *friends = window.findChild<FriendsView *>();
            const std::vector<FriendLibrary *> libraries = context.fetch<FriendLibrary>();
            if (!friends || libraries.empty()) {
                say(QStringLiteral("Bo's library could not be opened."));
                return 1;
            }
            // Ann's request for Middlemarch is part of the seed, so her sent requests are read
            // before the library that holds this book is opened.
            bool requestsRead = false;
            session.refreshBorrowRequests([&requestsRead] { requestsRead = true; });
            if (!QTest::qWaitFor([&] { return requestsRead; }, 20000)) {
                say(QStringLiteral("Ann's sent requests did not load."));
                return 1;
            }
            // Taking the first is enough: Bo is the one friend whose library the seed shares with
            // Ann, as Cy's invitation is still unanswered.
            friends->openLibrary(*libraries.front());
        }
    }
    // QPointer turns null when the sheet is destroyed, which can happen while the event loop runs
    // below. The later test of it therefore covers both a sheet that was never opened and one that
    // has gone.
    QPointer<BorrowedBookDetailSheet> sheet;
    // The switch has an effect for a signed-in Borrowed by Me and is ignored elsewhere, because
    // that is where the shared loan of Persuasion is listed.
    if (parser.isSet(returningOption) && session.isSignedIn() && *section == SidebarItem::BorrowedByMe) {
        auto *borrowed = window.findChild<BorrowedFromOthersView *>();
        BorrowedBook *persuasion = nullptr;
        for (BorrowedBook *book : quillory.container().mainContext().fetch<BorrowedBook>())
            if (book->title() == QLatin1String("Persuasion"))
                persuasion = book;
        if (!borrowed || !persuasion) {
            say(QStringLiteral("Persuasion is not in Borrowed by Me."));
            return 1;
        }
        // The hold has to be in place before the click, or the answer could arrive and finish the
        // return before the picture is taken.
        gateway.hold(QStringLiteral("/rest/v1/rpc/mark_shared_loan_returned"));
        borrowed->openDetails(persuasion);
        sheet = borrowed->detailSheet();
        // The button is found by its object name, so renaming it in the sheet breaks this step
        // with the message below.
        auto *returnButton = sheet ? sheet->findChild<QPushButton *>(QStringLiteral("borrowedDetailReturn")) : nullptr;
        if (!returnButton) {
            say(QStringLiteral("The detail sheet has no return button."));
            return 1;
        }
        // click() runs the connected handlers before it returns, as a press by the user would, so
        // the return goes through the sheet's own code.
        returnButton->click();
    }
    if (parser.isSet(screenshotOption)) {
        // Let the launch work and the last redraws settle first.
        QTest::qWait(600);
        if (sheet) {
            QString sheetFile = parser.value(screenshotOption);
            // Puts the suffix before the extension: shot.png has 8 characters, so it goes in at 4
            // and gives shot-sheet.png. A name without .png gets it at the end.
            sheetFile.insert(sheetFile.endsWith(QLatin1String(".png")) ? sheetFile.size() - 4 : sheetFile.size(),
                             QStringLiteral("-sheet"));
            sheet->grab().save(sheetFile);
        }
        // grab() has the widget paint itself into a pixmap, so other windows on the desktop do not
        // show in the picture. The exit status reports whether this picture was saved.
        const bool saved = window.grab().save(parser.value(screenshotOption));
        say(saved ? QStringLiteral("Saved ") + parser.value(screenshotOption)
                  : QStringLiteral("Could not save ") + parser.value(screenshotOption));
        return saved ? 0 : 1;
    }
    // Without a screenshot the sandbox stays open for a person to use. When the event loop ends,
    // the locals are destroyed, which stops the server and removes the temporary folders.
    return QApplication::exec();
}
