/*
 * Drives the real profile screen through its widgets and public methods, over a real CloudSession
 * whose backend is a fake. A request stays pending until the test answers or fails it, so the
 * state before and after each reply can be checked without a network. Each test starts with a new
 * fixture, clock and empty backups folder from init(), then calls makeScreen(), usually after
 * storing the preferences the screen should find. Results are read from the screen's status and
 * error lines, the stored preferences, the library context and the requests the fake received.
 * Backup restores and detail passes finish through the event loop, so those tests wait with the
 * QTRY macros.
 */
#include "models/book.h"
#include "models/borrower.h"
#include "models/daycalendar.h"
#include "models/loan.h"
#include "platform/desktop/preferences.h"
#include "services/backup/backupactions.h"
#include "services/backup/backupservice.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/cloudsessionerror.h"
#include "services/cloud/sharedloanstore.h"
#include "services/imports/libraryshareservice.h"
#include "store/modelcontext.h"
#include "support/fakebackendclient.h"
#include "support/viewfixture.h"
#include "support/zipfixturewriter.h"
#include "views/profile/profileview.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

namespace {
// The fixed moment each test begins at. Countdown tests move on from it by assigning m_now, so no
// real time has to pass.
const QDateTime start = QDateTime(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC);
// Used both for the fake's signed-in user and for the user_id of the profile row, so that the row
// belongs to the account that signed in.
const char *annID = "aaaaaaaa-0000-0000-0000-000000000001";
} // namespace

// The cloud profile screen over a session whose backend answers when and how the test says.
class TestProfileView : public QObject {
    Q_OBJECT

private:
    // Looks a widget up by object name and type. findChild gives null when either does not match,
    // and callers use the result directly, so renaming a widget in the screen means renaming it
    // here too.
    template <class T> T *child(const char *name) const { return m_screen->findChild<T *>(QString::fromLatin1(name)); }
    Preferences &preferences() { return m_fixture->preferences(); }
    ModelContext &context() { return m_fixture->context(); }

    // Builds session, loan store and screen afresh. Preferences a test wants the screen to find at
    // opening must be stored before this call. With withClient false the session has no backend
    // and m_fake is null, so such a test cannot answer or count requests.
    void makeScreen(bool withClient = true)
    {
        // Users go before what they use: the screen was given the loan store and the session, and
        // the loan store was given the session.
        m_screen.reset();
        m_loans.reset();
        m_session.reset();
        if (withClient) {
            auto fake = std::make_unique<FakeBackendClient>();
            // The session takes ownership on the next line, so the plain pointer has to be taken
            // before the move.
            m_fake = fake.get();
            m_session = std::make_unique<CloudSession>(std::move(fake), preferences(), nullptr);
        } else {
            m_fake = nullptr;
            m_session = std::make_unique<CloudSession>();
        }
        m_loans = std::make_unique<SharedLoanStore>(*m_session);
        m_screen = std::make_unique<ProfileView>(m_fixture->environment(*m_session, *m_loans));
        m_screen->resize(760, 1400);
        // The screen has to be shown because isVisible() is false for a child of a hidden window,
        // which would make the visibility checks below meaningless.
        m_screen->show();
    }

    static QByteArray profileRow(const char *email, const char *name = nullptr, int weeks = 26,
                                 const char *library = nullptr)
    {
        QJsonObject row{{"user_id", annID}, {"email", email}, {"default_loan_weeks", weeks}};
        if (name)
            row.insert("display_name", name);
        if (library)
            row.insert("library_name", library);
        return QJsonDocument(row).toJson();
    }

    // Sends a code and signs in through the screen, the backend answering with `row` as the profile.
    void signInThroughScreen(const QByteArray &row)
    {
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is sent by hand to make the screen take the text over.
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        m_fake->answer(0);
        QVERIFY(m_screen->cloudCodeWasSent());
        // The account has to be in place before the verification is answered below, since that
        // answer is what signs the user in.
        m_fake->user = AuthUser{QUuid::fromString(QLatin1String(annID)), QStringLiteral("ann@x.org")};
        typeCode(QStringLiteral("123456"));
        m_screen->verifyCode();
        m_fake->answer(0);
        // Verification is followed by a second request, for the profile. It is again number 0,
        // because the answered one has left the pending list.
        m_fake->answerJson(0, row);
        QVERIFY(m_session->isSignedIn());
    }
    // Imitates typing or pasting: the raw text goes in whole and the signal lets the screen filter
    // it, so callers may pass more than digits.
    void typeCode(const QString &text)
    {
        auto *field = child<QLineEdit>("cloudCodeField");
        field->setText(text);
        emit field->textEdited(text);
    }

private slots:
    void initTestCase()
    {
        // A data folder of this test's own: the restore tests block and clear the backups folder, which
        // other tests running at the same time would otherwise share.
        QVERIFY(m_home.isValid());
        // Qt reads these variables when it works out the standard folders on Linux, so they are
        // set before the first fixture exists. Each gets a subfolder named after itself, which
        // keeps data, configuration, cache and state apart.
        for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(variable, QDir(m_home.path()).filePath(QString::fromLatin1(variable)).toUtf8());
    }
    void init()
    {
        m_now = start;
        // The function is asked for the time at each use and reads m_now then, so assigning m_now
        // moves the clock of a screen that is already open. The override stays in force until
        // cleanup() resets it.
        m_calendar.emplace(DayCalendar(QTimeZone::systemTimeZone(), [this] {
            // No fixed moment: the countdown test watches the real clock tick.
            return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
        }));
        m_fixture = std::make_unique<ViewFixture>();
        // The fixture turns on the shared test folders; this test keeps to its own (above).
        QStandardPaths::setTestModeEnabled(false);
        // Guards the recursive delete on the next line: if the backups folder is not inside the
        // temporary home, QVERIFY leaves init() before anything is removed.
        QVERIFY(BackupService::backupsFolderPath().startsWith(m_home.path()));
        QDir(BackupService::backupsFolderPath()).removeRecursively();
    }
    // Takes everything down from the screen inwards, after failed tests as well. The calendar
    // override goes last, so the clock stays under the test's control while the screen and session
    // are being destroyed.
    void cleanup()
    {
        m_screen.reset();
        m_loans.reset();
        m_session.reset();
        m_fixture.reset();
        m_calendar.reset();
    }

    // Opening the screen on empty preferences writes the 26 weeks and turns automatic naming on.
    // The library name itself stays unset or empty, because there is no name yet to build it from.
    void firstAppearanceStoresDefaults()
    {
        makeScreen();
        QCOMPARE(preferences().value(Preferences::defaultLendingWeeksKey).toLongLong(), qint64(26));
        QCOMPARE(preferences().value(ProfileView::libraryNameIsAutomaticKey).toBool(), true);
        QVERIFY(!preferences().profileLibraryName() || preferences().profileLibraryName()->isEmpty());
        QCOMPARE(child<QLabel>("startsAsLine")->text(),
                 QString::fromUtf8("Starts as your first name’s library. You can rename it anytime."));
        QCOMPARE(child<QLabel>("howThisIsUsedLine")->text(),
                 QString::fromUtf8("When you email someone a return reminder, the message mentions “my library” and "
                                   "is signed with just “Warmly”."));
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("signIn"));
    }

    void libraryNameFollowsTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("library");
        QTest::newRow("one word") << "Orlen"
                                  << "Orlen's Library";
        QTest::newRow("spaces around and between") << "  Orlen   Vale "
                                                   << "Orlen's Library";
        QTest::newRow("blank") << "   "
                               << "";
    }
    // The name goes in through the field here, so this covers the path from typing to the stored
    // library name and on to the label.
    void libraryNameFollowsTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, library);
        makeScreen();
        auto *field = child<QLineEdit>("nameField");
        field->setText(name);
        emit field->textEdited(name);
        // An unset library name and an empty one count as the same result for the blank row.
        QCOMPARE(preferences().profileLibraryName().value_or(QString()), library);
        QCOMPARE(child<QLabel>("startsAsLine")->text(),
                 library.isEmpty()
                     ? QString::fromUtf8("Starts as your first name’s library. You can rename it anytime.")
                     : QString::fromUtf8("Starts as “%1”. You can rename it anytime.").arg(library));
    }

    // Automatic naming ends when the library name differs from the suggestion and resumes when it
    // matches again, ignoring blanks around it. “The Stacks” survives the change to Vale; “
    // Vale's Library ” equals the suggestion for Vale once trimmed, so the next change to Orlen
    // renames the library. The values are set in the preferences and not in the fields, so the
    // screen has to react to changes made elsewhere.
    void ownLibraryNameStopsFollowingUntilTypedBack()
    {
        makeScreen();
        preferences().setValue(Preferences::profileNameKey, QStringLiteral("Orlen"));
        preferences().setValue(Preferences::profileLibraryNameKey, QStringLiteral("The Stacks"));
        preferences().setValue(Preferences::profileNameKey, QStringLiteral("Vale"));
        QCOMPARE(*preferences().profileLibraryName(), QStringLiteral("The Stacks"));
        preferences().setValue(Preferences::profileLibraryNameKey, QStringLiteral("  Vale's Library "));
        preferences().setValue(Preferences::profileNameKey, QStringLiteral("Orlen"));
        QCOMPARE(*preferences().profileLibraryName(), QStringLiteral("Orlen's Library"));
        QCOMPARE(child<QLabel>("howThisIsUsedLine")->text(),
                 QString::fromUtf8("When you email someone a return reminder, the message mentions “Orlen's Library” "
                                   "and is signed “Warmly, Orlen”."));
    }

    // 20 lies between 13 and 26 and goes to 26, which is 6 away against 7. 100 is above the
    // longest period and comes down to 52, while 0 and -5 both go up to 4.
    void storedWeeksSnapToAPeriod_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("expected");
        QTest::newRow("20") << 20 << 26;
        QTest::newRow("100") << 100 << 52;
        QTest::newRow("0") << 0 << 4;
        QTest::newRow("-5") << -5 << 4;
    }
    void storedWeeksSnapToAPeriod()
    {
        QFETCH(int, stored);
        QFETCH(int, expected);
        preferences().setValue(Preferences::defaultLendingWeeksKey, stored);
        makeScreen();
        // The snapped value is written back to the preferences, not just shown in the picker, so
        // code that reads the setting later gets a period on offer.
        QCOMPARE(preferences().defaultLendingWeeks(), qint64(expected));
        QCOMPARE(child<QComboBox>("lendingPeriodPicker")->currentData().toInt(), expected);
        // Signed out: the period stays local and no message appears.
        QCOMPARE(m_fake->calls().size(), 0);
        QVERIFY(!m_screen->cloudStatus() && !m_screen->cloudError());
    }

    // Unlike the lending weeks, an unknown email method or style is left as stored. The picker
    // shows no selection, index -1, and the help lines use their fallback wording.
    void unknownStoredValuesAreKeptUnmarked()
    {
        preferences().setValue(Preferences::emailMethodKey, QStringLiteral("pigeon"));
        preferences().setValue(Preferences::appearanceStyleKey, QStringLiteral("neon"));
        makeScreen();
        QCOMPARE(child<QComboBox>("emailMethodPicker")->currentIndex(), -1);
        QCOMPARE(child<QLabel>("emailMethodHelp")->text(),
                 QStringLiteral("Email buttons will open a ready-to-send draft in your computer's default email app."));
        QCOMPARE(child<QLabel>("appearanceHelp")->text(),
                 QStringLiteral("The simpler frosted look Quillory used to have."));
        QCOMPARE(preferences().emailMethod(), QStringLiteral("pigeon"));
        QCOMPARE(preferences().appearanceStyle(), QStringLiteral("neon"));
    }

    // Without a client the account area holds the notice alone. sendCode() is called directly
    // because the form with its button is hidden, and the session still answers with its
    // notConfigured message.
    void withoutClientShowsTheNotice()
    {
        makeScreen(false);
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("notConfigured"));
        QVERIFY(child<QWidget>("cloudNotConfigured")->isVisible());
        QVERIFY(!child<QWidget>("cloudSignInForm")->isVisible());
        QVERIFY(!child<QWidget>("cloudAccount")->isVisible());
        // Only the notice: a press that reached the session would still answer with its refusal.
        m_screen->sendCode();
        QCOMPARE(m_screen->cloudError(),
                 std::optional<QString>(cloudSessionErrorMessage(CloudSessionError::notConfigured)));
    }

    // The stored address is trimmed for the field, but the preference keeps its blanks. Once the
    // user has put a single blank in the field it counts as filled, although it is not enough to
    // enable the send button.
    void emailPrefillsOnlyAnEmptyField()
    {
        preferences().setValue(Preferences::profileEmailKey, QStringLiteral("  orlen@x.org "));
        makeScreen();
        QCOMPARE(m_screen->cloudEmail(), QStringLiteral("orlen@x.org"));
        QCOMPARE(*preferences().profileEmail(), QStringLiteral("  orlen@x.org "));
        auto *field = child<QLineEdit>("cloudEmailField");
        field->setText(QStringLiteral(" "));
        emit field->textEdited(QStringLiteral(" "));
        QVERIFY(!child<QPushButton>("sendCodeButton")->isEnabled());
        // Hiding and showing makes the screen appear a second time, which is when a prefill could
        // overwrite what was typed.
        m_screen->hide();
        m_screen->show();
        QCOMPARE(m_screen->cloudEmail(), QStringLiteral(" "));
    }

    // The hyphen, the space, the x and the ½ are dropped; ½ is a number character in Unicode but
    // not a decimal digit. That leaves 123456789, which is cut after six to 123456, and the field
    // is rewritten to match.
    void codeFieldKeepsDigitsOnly()
    {
        makeScreen();
        typeCode(QString::fromUtf8("12-3 4½x56789"));
        QCOMPARE(m_screen->cloudCode(), QStringLiteral("123456"));
        QCOMPARE(child<QLineEdit>("cloudCodeField")->text(), QStringLiteral("123456"));
    }

    void sendCountsDownAndKeepsTheTypedCode()
    {
        makeScreen();
        QCOMPARE(m_screen->sendButtonTitle(), QStringLiteral("Send Code"));
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        // The request is still pending at this point, so the screen must count as busy and refuse
        // a second send until the answer on the next lines.
        QVERIFY(m_screen->cloudBusy());
        QVERIFY(!child<QPushButton>("sendCodeButton")->isEnabled());
        m_fake->answer(0);
        QVERIFY(!m_screen->cloudBusy());
        QCOMPARE(m_screen->cloudStatus(),
                 std::optional<QString>(QStringLiteral("Code sent. Check your email, then enter it here.")));
        QCOMPARE(m_screen->sendButtonTitle(), QStringLiteral("Resend in 30s"));
        QVERIFY(child<QFrame>("cloudCodeStep")->isVisible());
        typeCode(QStringLiteral("1234"));

        // Half a second is left of the 30, and it is rounded up to "1s". Rounding down would show
        // "0s" while the button is still disabled.
        m_now = start.addMSecs(29'500);
        // The refresh is called by hand because moving m_now does not make the screen's own timer
        // fire.
        m_screen->refreshSendButton();
        QCOMPARE(child<QPushButton>("sendCodeButton")->text(), QStringLiteral("Resend in 1s"));
        QVERIFY(!child<QPushButton>("sendCodeButton")->isEnabled());
        // At exactly 30 seconds the wait is over: the title changes and the button is enabled in
        // the same refresh.
        m_now = start.addSecs(30);
        m_screen->refreshSendButton();
        QCOMPARE(child<QPushButton>("sendCodeButton")->text(), QStringLiteral("Resend Code"));
        QVERIFY(child<QPushButton>("sendCodeButton")->isEnabled());

        // A resend keeps the typed code and starts the countdown again.
        m_screen->sendCode();
        m_fake->answer(0);
        QCOMPARE(m_screen->cloudCode(), QStringLiteral("1234"));
        QCOMPARE(m_screen->sendButtonTitle(), QStringLiteral("Resend in 30s"));
    }

    void countdownTicksByTimer()
    {
        // An invalid time makes the calendar function from init() return the real clock, which the
        // screen's timer needs in order to count by itself.
        m_now = QDateTime();
        makeScreen();
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        m_fake->answer(0);
        auto *button = child<QPushButton>("sendCodeButton");
        QCOMPARE(button->text(), QStringLiteral("Resend in 30s"));
        // The first tick is due after about a second. The wait runs the event loop so that the
        // timer can fire, and two seconds leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("Resend in 29s"), 2000);
    }

    // The countdown starts after a successful send only. After this failure the button is enabled
    // at once, so the user can try again without waiting, and the code step stays hidden.
    void failedFirstSendLeavesStepOneReady()
    {
        makeScreen();
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        m_fake->fail(0, BackendError{500, {}, QStringLiteral("boom"), {}, {}});
        QVERIFY(m_screen->cloudError());
        QVERIFY(!m_screen->cloudCodeWasSent());
        QVERIFY(!child<QFrame>("cloudCodeStep")->isVisible());
        QVERIFY(child<QPushButton>("sendCodeButton")->isEnabled());
    }

    // The address is judged before a request is made: the error is there when sendCode() returns,
    // the screen is not busy and the fake has received nothing.
    void invalidEmailIsRefusedAtOnce()
    {
        makeScreen();
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("not an address"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("not an address"));
        m_screen->sendCode();
        QVERIFY(m_screen->cloudError());
        QVERIFY(!m_screen->cloudBusy());
        QCOMPARE(m_fake->calls().size(), 0);
    }

    void returnNeedsSixDigitsAndNothingInFlight()
    {
        makeScreen();
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        m_fake->answer(0);
        // Taken after the code was sent, so that the comparisons below measure nothing but
        // verification requests. Five digits add none, the sixth adds one, and Return during that
        // request adds none.
        const qsizetype before = m_fake->calls().size();
        typeCode(QStringLiteral("12345"));
        QTest::keyClick(child<QLineEdit>("cloudCodeField"), Qt::Key_Return);
        QCOMPARE(m_fake->calls().size(), before);
        QVERIFY(!child<QPushButton>("verifyCodeButton")->isEnabled());
        typeCode(QStringLiteral("123456"));
        QTest::keyClick(child<QLineEdit>("cloudCodeField"), Qt::Key_Return);
        QCOMPARE(m_fake->calls().size(), before + 1);
        QVERIFY(m_screen->cloudBusy());
        // A second Return while the first verification is in flight does nothing.
        QTest::keyClick(child<QLineEdit>("cloudCodeField"), Qt::Key_Return);
        QCOMPARE(m_fake->calls().size(), before + 1);
    }

    // A refused code stays in the field and the code step stays open, so the user can correct one
    // digit or try again without asking for a new email. The account block must not change to the
    // signed-in one.
    void failedVerifyKeepsTheCode()
    {
        makeScreen();
        child<QLineEdit>("cloudEmailField")->setText(QStringLiteral("ann@x.org"));
        emit child<QLineEdit>("cloudEmailField")->textEdited(QStringLiteral("ann@x.org"));
        m_screen->sendCode();
        m_fake->answer(0);
        typeCode(QStringLiteral("123456"));
        m_screen->verifyCode();
        m_fake->fail(0, BackendError{403, {}, QStringLiteral("Token has expired or is invalid"), {}, {}});
        QVERIFY(m_screen->cloudError());
        QCOMPARE(m_screen->cloudCode(), QStringLiteral("123456"));
        QVERIFY(m_screen->cloudCodeWasSent());
        QVERIFY(!m_screen->cloudBusy());
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("signIn"));
    }

    // The account's values win over local ones: “Local” becomes “Ann” and the library takes the
    // account's name. The account's 20 weeks snap to 26, as a locally stored value does. The used
    // code is cleared and the code step closed, so nothing is left over for a later sign-in.
    void signInTakesTheProfileOver()
    {
        preferences().setValue(Preferences::profileNameKey, QStringLiteral("Local"));
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann", 20, "Ann's Shelf"));
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("account"));
        QCOMPARE(m_screen->cloudCode(), QString());
        QVERIFY(!m_screen->cloudCodeWasSent());
        QCOMPARE(preferences().profileName(), QStringLiteral("Ann"));
        QCOMPARE(*preferences().profileLibraryName(), QStringLiteral("Ann's Shelf"));
        QCOMPARE(preferences().defaultLendingWeeks(), qint64(26));
        QCOMPARE(child<QLabel>("signedInAsLine")->text(), QStringLiteral("ann@x.org"));
        QCOMPARE(m_screen->cloudStatus(),
                 std::optional<QString>(QStringLiteral("Signed in. Shared loans can now sync with this account.")));
    }

    // One flag covers saving, syncing and signing out. While the save is pending, all three
    // buttons are disabled.
    void saveAndSignOutShareTheBusyFlag()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        m_screen->saveCloudProfile();
        QVERIFY(m_screen->cloudBusy());
        for (const char *name : {"saveCloudProfileButton", "syncEverythingButton", "signOutButton"})
            QVERIFY2(!child<QPushButton>(name)->isEnabled(), name);
        const qsizetype before = m_fake->calls().size();
        // Calling signOut() directly goes past the disabled button, so this checks the guard
        // inside the method: no request may be made while the save is running.
        m_screen->signOut();
        QCOMPARE(m_fake->calls().size(), before);
        m_fake->answerJson(0, profileRow("ann@x.org", "Ann"));
        QCOMPARE(m_screen->cloudStatus(), std::optional<QString>(QStringLiteral("Cloud profile saved.")));
        QVERIFY(child<QPushButton>("signOutButton")->isEnabled());
    }

    void lendingPeriodSavesWhileSignedInAndOutlivesTheScreen()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        // Pending requests are numbered from 0, so the count before the change is also the index
        // of the request the change adds.
        const qsizetype before = m_fake->pendingCount();
        auto *picker = child<QComboBox>("lendingPeriodPicker");
        picker->setCurrentIndex(picker->findData(52));
        // setCurrentIndex() alone does not emit activated, which Qt keeps for a choice made by the
        // user, so the test emits it to stand for that choice.
        emit picker->activated(picker->currentIndex());
        QCOMPARE(m_fake->pendingCount(), before + 1);
        QVERIFY(m_fake->pendingCall(before).body.contains("52"));
        // Leaving the screen while the save is in flight: the session finishes it, nothing touches the screen.
        m_screen.reset();
        m_fake->answerJson(before, profileRow("ann@x.org", "Ann", 52));
        // The reply reaches the session although the screen is gone, and the session's own copy of
        // the profile takes the new period.
        QCOMPARE(m_session->profile()->defaultLendingWeeks, qint64(52));
    }

    // With 4, 13 and 52 picked in quick succession, 4 goes out at once, 13 waits, and 52 replaces
    // 13. The backend therefore sees 4 and then 52, and ends with the user's last choice.
    void lendingPeriodSavesGoOneAtATime()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        auto *picker = child<QComboBox>("lendingPeriodPicker");
        for (int weeks : {4, 13, 52}) {
            picker->setCurrentIndex(picker->findData(weeks));
            emit picker->activated(picker->currentIndex());
        }
        // One save on the wire; the newest period waits in place of the one before it.
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).body.contains("\"default_loan_weeks\":4"));
        m_fake->answerJson(0, profileRow("ann@x.org", "Ann", 4));
        // Answering the first save releases the waiting one, so the count is 1 again, now for a
        // different request.
        QCOMPARE(m_fake->pendingCount(), 1);
        QVERIFY(m_fake->pendingCall(0).body.contains("\"default_loan_weeks\":52"));
        m_fake->answerJson(0, profileRow("ann@x.org", "Ann", 52));
        QCOMPARE(m_fake->pendingCount(), 0);
        QCOMPARE(m_session->profile()->defaultLendingWeeks, qint64(52));
        QCOMPARE(m_screen->cloudStatus(), std::optional<QString>(QStringLiteral("Default lending period saved.")));
    }

    // A failed save puts its error beside the earlier status line without clearing it. The period
    // chosen is not rolled back either: 13 stays in the local preferences although the account did
    // not take it.
    void lendingPeriodMessageJoinsAnEarlierOne()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        auto *picker = child<QComboBox>("lendingPeriodPicker");
        picker->setCurrentIndex(picker->findData(13));
        emit picker->activated(picker->currentIndex());
        m_fake->fail(0, BackendError{500, {}, QStringLiteral("down"), {}, {}});
        QVERIFY(m_screen->cloudError());
        QCOMPARE(m_screen->cloudStatus(),
                 std::optional<QString>(QStringLiteral("Signed in. Shared loans can now sync with this account.")));
        QCOMPARE(preferences().defaultLendingWeeks(), qint64(13));
    }

    void signOutReturnsToTheFirstStep()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        m_screen->signOut();
        // Signing out may first send requests or may finish without them, so either outcome ends
        // this wait.
        QTRY_VERIFY(m_fake->pendingCount() > 0 || !m_session->isSignedIn());
        // An answer can lead to another request, so the count is read again on each round. The
        // empty array serves as the reply to each of them.
        while (m_fake->pendingCount() > 0)
            m_fake->answerJson(0, "[]");
        QTRY_VERIFY(!m_session->isSignedIn());
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("signIn"));
        // The clock has not moved since the code was sent during sign-in, so 30 seconds would
        // still be left. The plain title shows that signing out drops the countdown. The email
        // stays in the field for the next sign-in.
        QCOMPARE(m_screen->sendButtonTitle(), QStringLiteral("Send Code"));
        QCOMPARE(m_screen->cloudEmail(), QStringLiteral("ann@x.org"));
        QCOMPARE(m_screen->cloudStatus(), std::optional<QString>(QStringLiteral(
                                              "Signed out. Your local library is still available on this computer.")));
    }

    // Well-formed JSON is not enough: without the content of a backup the file is turned down
    // before a confirmation is shown, and no pending backup is kept.
    void foreignJsonIsNoBackup()
    {
        makeScreen();
        const QString path = write(QStringLiteral("data.json"), R"({"hello": "world"})");
        m_screen->chooseFile(path);
        QTRY_COMPARE(m_screen->restoreError(),
                     std::optional<QString>(QStringLiteral("That doesn't look like a Quillory backup file.")));
        QVERIFY(!m_screen->confirmation());
        QVERIFY(!m_screen->pendingBackup());
    }

    // The extension is in capitals, so the file type has to be recognised without regard to case.
    // The test first declines the confirmation and then accepts it for the same file, to show that
    // nothing is replaced until the user agrees.
    void upperCaseBackupRestoresAfterConfirmation()
    {
        makeScreen();
        context().insert(std::make_unique<Book>(QStringLiteral("To Be Replaced")));
        QVERIFY(context().save());
        const QString path = m_folder.filePath(QStringLiteral("DAILY.JSON"));
        QVERIFY(QFile::copy(QStringLiteral(TK_FIXTURES_DIR "/backup-sample.json"), path));
        m_screen->chooseFile(path);
        QTRY_VERIFY(m_screen->confirmation());
        QMessageBox *box = m_screen->confirmation();
        // Return takes the default, Cancel: nothing is replaced.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!m_screen->pendingBackup());
        QCOMPARE(context().fetch<Book>().front()->title(), QStringLiteral("To Be Replaced"));

        m_screen->chooseFile(path);
        // The dismissed box may still be there for a moment, so the wait asks for a different
        // pointer before the replace button is looked up.
        QTRY_VERIFY(m_screen->confirmation() && m_screen->confirmation() != box);
        box = m_screen->confirmation();
        box->findChild<QPushButton *>(QStringLiteral("replaceWithBackupButton"))->click();
        QTRY_VERIFY(m_screen->restoreStatus());
        QVERIFY2(m_screen->restoreStatus()->startsWith(QStringLiteral("Backup restored: ")),
                 qPrintable(*m_screen->restoreStatus()));
        // The detail pass that follows may have ended by now.
        QVERIFY(m_screen->restoreStatus()->contains(QStringLiteral(" people. Covers are filling in now.")));
        QTRY_VERIFY(!m_screen->isRestoring());
        QVERIFY(m_screen->restoreStatus()->endsWith(QStringLiteral(" All done.")));
        // The recovery copy came first.
        const QStringList copies =
            QDir(BackupService::backupsFolderPath()).entryList({QStringLiteral("Before Restore *.json")}, QDir::Files);
        // init() emptied the folder, so exactly one copy also means that the cancelled attempt
        // wrote none.
        QCOMPARE(copies.size(), 1);
        // The old book must be gone completely: a restore replaces the library and does not merge
        // into it.
        for (const Book *book : context().fetch<Book>())
            QVERIFY(book->title() != QStringLiteral("To Be Replaced"));
    }

    // The counts in the status line are those of the library restored: a file put in place of the chosen
    // one after the confirmation is not what gets restored.
    void restoredCountsAreThoseOfTheFileConfirmed()
    {
        makeScreen();
        const QString path = m_folder.filePath(QStringLiteral("chosen.json"));
        QVERIFY(QFile::copy(QStringLiteral(TK_FIXTURES_DIR "/backup-sample.json"), path));
        m_screen->chooseFile(path);
        QTRY_VERIFY(m_screen->confirmation());
        // The summary was counted when the file was chosen, before the swap below.
        const qsizetype counted = m_screen->pendingBackup()->summary.books;
        const QString other = write(QStringLiteral("other.json"), R"({"books": [], "borrowed": [], "people": []})");
        // QFile::rename() does not overwrite an existing file, so the chosen one has to be removed
        // first.
        QVERIFY(QFile::remove(path) && QFile::rename(other, path));
        m_screen->confirmation()->findChild<QPushButton *>(QStringLiteral("replaceWithBackupButton"))->click();
        QTRY_VERIFY(m_screen->restoreStatus());
        QVERIFY2(m_screen->restoreStatus()->startsWith(QStringLiteral("Backup restored: %1 books, ").arg(counted)),
                 qPrintable(*m_screen->restoreStatus()));
        QCOMPARE(context().count<Book>(), counted);
        // With a count of zero the checks above would pass for the empty replacement file too.
        QVERIFY(counted > 0);
        QTRY_VERIFY(!m_screen->isRestoring());
    }

    // The recovery copy has to be written before the library is touched. When that fails, the
    // restore stops with an error and the one existing book is still there.
    void unwritableRecoveryCopyStopsTheRestore()
    {
        makeScreen();
        context().insert(std::make_unique<Book>(QStringLiteral("Kept")));
        QVERIFY(context().save());
        // A file where the backups folder goes: the recovery copy cannot be written.
        QDir().mkpath(QFileInfo(BackupService::backupsFolderPath()).path());
        QFile blocker(BackupService::backupsFolderPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = m_folder.filePath(QStringLiteral("daily.json"));
        QVERIFY(QFile::copy(QStringLiteral(TK_FIXTURES_DIR "/backup-sample.json"), path));
        m_screen->chooseFile(path);
        QTRY_VERIFY(m_screen->confirmation());
        m_screen->confirmation()->findChild<QPushButton *>(QStringLiteral("replaceWithBackupButton"))->click();
        QTRY_VERIFY(m_screen->restoreError());
        QVERIFY(m_screen->restoreError()->startsWith(QStringLiteral("The restore failed: ")));
        QVERIFY(!m_screen->isRestoring());
        QCOMPARE(context().fetch<Book>().size(), std::size_t(1));
        QCOMPARE(context().fetch<Book>().front()->title(), QStringLiteral("Kept"));
        // The clearing in init() deletes a folder, not a plain file of that name, so the blocker
        // has to be removed here or later tests would meet it.
        QFile::remove(BackupService::backupsFolderPath());
    }

    void bookListErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Refused for its extension, although the text does hold a title.
        QTest::newRow("markdown")
            << "notes.md" << QByteArray("# Books\n- Dune\n")
            << "That file type isn't supported. Try a Word document (.docx), an Excel spreadsheet "
               "(.xlsx), or a plain text list.";
        // The opposite case: a supported type and a readable archive, but the document body is
        // empty, so the reading succeeds and finds no titles.
        QTest::newRow("word without titles")
            << "empty.docx"
            << ZipFixtureWriter()
                   .add(QStringLiteral("word/document.xml"),
                        QByteArray(
                            "<?xml version=\"1.0\"?><w:document xmlns:w=\"urn:w\"><w:body></w:body></w:document>"))
                   .bytes()
            << "No book titles were found in that file.";
    }
    void bookListErrors()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        makeScreen();
        m_screen->chooseFile(write(name, bytes));
        // No waiting is needed here: for book lists the error is set by the time chooseFile()
        // returns, while a backup is checked later through the event loop.
        QCOMPARE(m_screen->restoreError(), std::optional<QString>(message));
        QVERIFY(!m_screen->isRestoring());
        QVERIFY(context().fetch<Book>().empty());
    }

    // Of the three titles, Dune is already in the library and is skipped, so 2 are reported as
    // imported and 1 as skipped, and the library ends with 3 books. The status is complete at once
    // except for " All done.", which is added when the detail pass ends.
    void plainListCountsTheBooksAdded()
    {
        makeScreen();
        context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        m_screen->chooseFile(write(QStringLiteral("list.txt"), "Dune\nEmma\nPersuasion\n"));
        QCOMPARE(m_screen->restoreStatus(), std::optional<QString>(QString::fromUtf8(
                                                "Imported 2 books from “list.txt”. Covers and genres are "
                                                "filling in now. 1 were already in your library and were skipped.")));
        QTRY_VERIFY(!m_screen->isRestoring());
        QVERIFY(m_screen->restoreStatus()->endsWith(QStringLiteral(" All done.")));
        QCOMPARE(context().fetch<Book>().size(), std::size_t(3));
    }

    // Reads back a list this library exported itself. Both titles are known, so 0 are imported and
    // 2 skipped; the one marked as lent is counted in the message but must not create a second
    // loan.
    void ownLibraryFileAddsNothing()
    {
        makeScreen();
        std::vector<Book *> books{context().insert(std::make_unique<Book>(QStringLiteral("Dune"))),
                                  context().insert(std::make_unique<Book>(QStringLiteral("Emma")))};
        // Lent out when the file was written: the file says so, and no loan comes of it.
        auto *ann = context().insert(std::make_unique<Borrower>(QStringLiteral("Ann")));
        context().insert(std::make_unique<Loan>(books.front(), ann, start, std::nullopt));
        const QString text = LibraryShareService::exportText(books, preferences());
        // The number of loans before the import, so the comparison below still holds if the setup
        // gains more loans.
        const std::size_t loans = context().fetch<Loan>().size();
        m_screen->chooseFile(write(QStringLiteral("MINE.TXT"), text.toUtf8()));
        QCOMPARE(m_screen->restoreStatus(),
                 std::optional<QString>(QString::fromUtf8(
                     "Imported 0 books. Covers and genres are filling in now. 2 were already in your library and were "
                     "skipped. 1 were marked lent out in that file — lend them to the right people in the app so "
                     "they're tracked again.")));
        QCOMPARE(context().fetch<Loan>().size(), loans);
        QCOMPARE(context().fetch<Book>().size(), std::size_t(2));
    }

    void leavingDuringTheDetailPassIsQuiet()
    {
        makeScreen();
        m_screen->chooseFile(write(QStringLiteral("list.txt"), "Dune\nEmma\n"));
        // Makes sure the detail pass is still running, since otherwise destroying the screen next
        // would prove nothing.
        QVERIFY(m_screen->isRestoring());
        m_screen.reset();
        // Runs the event loop for a moment, so that late results meant for the destroyed screen
        // get their chance to arrive. The books were added before that and stay in the library.
        QTest::qWait(50);
        QCOMPARE(context().fetch<Book>().size(), std::size_t(2));
    }

    // An account can be restored with no address from the sign-in and none from the profile. The
    // label must then show a general name instead of staying empty.
    void restoredAccountWithoutEmailIsAQuilloryUser()
    {
        makeScreen();
        m_fake->user = AuthUser{QUuid::fromString(QLatin1String(annID)), std::nullopt};
        bool restored = false;
        m_session->restoreSession(context(), [&] { restored = true; });
        // The profile cannot be read, so nothing names the account.
        while (!restored && m_fake->pendingCount() > 0)
            m_fake->fail(0, BackendError{500, {}, QStringLiteral("down"), {}, {}});
        QTRY_VERIFY(restored);
        QVERIFY(m_session->isSignedIn());
        QVERIFY(!m_session->accountEmail());
        QCOMPARE(m_screen->accountBlock(), QStringLiteral("account"));
        QCOMPARE(child<QLabel>("signedInAsLine")->text(), QStringLiteral("Quillory user"));
    }

    void syncEverythingRunsOnTheScreensLibrary()
    {
        makeScreen();
        signInThroughScreen(profileRow("ann@x.org", "Ann"));
        ModelContext *passed = nullptr;
        // Replaces the sync action with one that just records which library it was given, so the
        // click starts no real sync.
        m_screen->setSyncEverything([&](ModelContext &library) { passed = &library; });
        child<QPushButton>("syncEverythingButton")->click();
        // Compares addresses: the action has to receive the very context the screen works on, not
        // another one.
        QCOMPARE(passed, &context());
        // Sync Everything reports through the sync status, never through the screen's lines.
        QCOMPARE(m_screen->cloudStatus(),
                 std::optional<QString>(QStringLiteral("Signed in. Shared loans can now sync with this account.")));
        QVERIFY(!m_screen->cloudBusy());
    }

    // Makes pictures for a person to look at and checks nothing about their appearance. It is
    // skipped unless the variable names a folder, which has to exist already because saving an
    // image does not create one.
    void grabBothStyles()
    {
        const QString out = qEnvironmentVariable("QUILLORY_GRAB_DIR");
        if (out.isEmpty())
            QSKIP("Set QUILLORY_GRAB_DIR to look at the screen.");
        makeScreen();
        for (const QString &style : {QStringLiteral("stainedGlass"), QStringLiteral("classic")}) {
            preferences().setValue(Preferences::appearanceStyleKey, style);
            // Gives the screen time to take over the new style and repaint before the picture is
            // taken.
            QTest::qWait(50);
            QVERIFY(m_screen->grab().save(out + QStringLiteral("/profile-") + style + QStringLiteral(".png")));
        }
    }

    // Three books with the same title become one, and the line counts those merged away: 3 - 1 =
    // 2.
    void mergeReportsItsCount()
    {
        makeScreen();
        for (int i = 0; i < 3; ++i)
            context().insert(std::make_unique<Book>(QStringLiteral("Dune")));
        child<QPushButton>("mergeDuplicatesButton")->click();
        QCOMPARE(m_screen->mergeStatus(), std::optional<QString>(QStringLiteral("Merged 2 duplicates.")));
        QVERIFY(child<QLabel>("mergeStatusLine")->isVisible());
    }

private:
    // Puts a file into the shared test folder and returns its path, or an empty string when it
    // cannot be opened or is not written in full. The file object closes on return, so the content
    // is complete before the screen reads it. An existing file of that name is overwritten.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // Stands in for the user's data and settings folders during the whole run and is deleted with
    // the test object.
    QTemporaryDir m_home;
    // Holds the files handed to the screen. It is not emptied between tests, and QFile::copy()
    // refuses an existing target, so a test that copies a fixture here needs a file name of its
    // own.
    QTemporaryDir m_folder;
    QDateTime m_now;
    // Optional because the override is built anew in init() and has to end in cleanup(). From here
    // down the members stand in order of dependence; C++ destroys them in reverse, which gives the
    // same order as cleanup().
    std::optional<DayCalendar::TestOverride> m_calendar;
    std::unique_ptr<ViewFixture> m_fixture;
    std::unique_ptr<CloudSession> m_session;
    std::unique_ptr<SharedLoanStore> m_loans;
    // Owned by m_session and valid only as long as that session lives; makeScreen() sets it again
    // for each new session.
    FakeBackendClient *m_fake = nullptr;
    std::unique_ptr<ProfileView> m_screen;
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestProfileView)
#include "tst_profileview.moc"
