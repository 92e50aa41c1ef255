/*
 * Runs the profile screen on a fixture's preferences and library and checks what it shows, what it
 * stores and which dialogs it opens. Settings are read when the screen is built, so tests store
 * values first and construct it afterwards; user changes go straight back to the preferences. The
 * file panels are replaced by functions returning a path, which lets export and restore run
 * without a native dialog. Both actions continue through the event loop, so their result is
 * awaited in message(), and a restore first holds a pending backup until its confirmation is
 * answered.
 */
#include "platform/desktop/preferences.h"
#include "services/backup/backupactions.h"
#include "services/updates/updatechecker.h"
#include "support/viewfixture.h"
#include "views/profile/backupprogress.h"
#include "views/profile/localprofileview.h"
#include "views/profile/recentlydeletedview.h"
#include "views/window/welcomeview.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

// The profile screen: its settings, the backup actions' wiring and the sheets it opens.
class TestLocalProfileView : public QObject {
    Q_OBJECT

private:
    // Looks a widget up by type and object name; the result is null when either does not match, so
    // callers have to check it or know the widget exists.
    template <class T> static T *child(QWidget &screen, const char *name)
    {
        return screen.findChild<T *>(QString::fromLatin1(name));
    }

    // Presses a button by object name, with its handler running before this returns. A missing
    // button fails the test, but QVERIFY2 only leaves this helper, so the calling test carries on
    // to its next line.
    static void click(QWidget &screen, const char *name)
    {
        auto *button = child<QPushButton>(screen, name);
        QVERIFY2(button, name);
        button->click();
    }

private slots:
    // Test mode sends Qt's standard writable paths to separate locations, which keeps the run away
    // from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void untouchedSettingsShowDefaultsAndStayUnwritten()
    {
        ViewFixture fixture;
        LocalProfileView screen(fixture.environment());
        QCOMPARE(screen.windowTitle(), QStringLiteral("My Profile"));
        QCOMPARE(child<QComboBox>(screen, "themePicker")->currentText(), QStringLiteral("Stained Glass"));
        QCOMPARE(child<QComboBox>(screen, "lendingPeriodPicker")->currentText(), QStringLiteral("6 months"));
        QCOMPARE(child<QLineEdit>(screen, "nameField")->text(), QString());
        QStringList periods;
        for (int row = 0; row < screen.lendingPeriodPicker()->count(); ++row)
            periods << screen.lendingPeriodPicker()->itemText(row);
        QCOMPARE(periods, (QStringList{"4 weeks", "3 months", "6 months", "9 months", "1 year"}));
        // Showing a default must not store it: a key that is present means the user chose the
        // value, and an unset one can still follow a later change of the default.
        for (const char *key :
             {Preferences::appearanceStyleKey, Preferences::defaultLendingWeeksKey, Preferences::profileNameKey})
            QVERIFY2(!fixture.preferences().contains(key), key);
    }

    void storedSettingsShow_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("weeks");
        QTest::addColumn<QString>("shownStyle");
        QTest::addColumn<QString>("shownPeriod");
        QTest::newRow("classic, four weeks") << "classic" << 4 << "Classic"
                                             << "4 weeks";
        QTest::newRow("stained glass, a year") << "stainedGlass" << 52 << "Stained Glass"
                                               << "1 year";
        // Values matching no row select none.
        QTest::newRow("unknown values") << "neon" << 20 << ""
                                        << "";
    }

    void storedSettingsShow()
    {
        QFETCH(QString, style);
        QFETCH(int, weeks);
        QFETCH(QString, shownStyle);
        QFETCH(QString, shownPeriod);
        ViewFixture fixture;
        // The values have to be stored before the screen is built, since the pickers and the name
        // field are filled from them at that point.
        fixture.preferences().setValue(Preferences::appearanceStyleKey, style);
        fixture.preferences().setValue(Preferences::defaultLendingWeeksKey, weeks);
        fixture.preferences().setValue(Preferences::profileNameKey, QStringLiteral("Ada"));
        LocalProfileView screen(fixture.environment());
        QCOMPARE(screen.themePicker()->currentText(), shownStyle);
        QCOMPARE(screen.lendingPeriodPicker()->currentText(), shownPeriod);
        QCOMPARE(screen.nameField()->text(), QStringLiteral("Ada"));
        // Showing them writes nothing back.
        QCOMPARE(fixture.preferences().value(Preferences::appearanceStyleKey).toString(), style);
        QCOMPARE(fixture.preferences().value(Preferences::defaultLendingWeeksKey).toInt(), weeks);
    }

    void userChoicesAreStoredAtOnce()
    {
        ViewFixture fixture;
        LocalProfileView screen(fixture.environment());
        screen.show();
        QTest::keyClicks(screen.nameField(), QStringLiteral("  Ada "));
        // The name is stored exactly as typed, blanks included, and is read here without pressing
        // Return or leaving the field.
        QCOMPARE(fixture.preferences().value(Preferences::profileNameKey).toString(), QStringLiteral("  Ada "));

        // A combo box emits activated() when a user picks a row but not when code sets the index.
        // Emitting it directly therefore takes the route of a user's choice, and row 1 is the
        // classic style.
        emit screen.themePicker()->activated(1);
        QCOMPARE(fixture.preferences().value(Preferences::appearanceStyleKey).toString(), QStringLiteral("classic"));
        QVERIFY(fixture.preferences().isClassicStyle());

        emit screen.lendingPeriodPicker()->activated(1);
        // Row 1 is "3 months", stored as 13 weeks, a quarter of the 52 that stand for a year.
        QCOMPARE(fixture.preferences().value(Preferences::defaultLendingWeeksKey).toInt(), 13);
        QCOMPARE(fixture.preferences().defaultLendingWeeks(), 13);
    }

    void versionLine()
    {
        ViewFixture fixture;
        LocalProfileView screen(fixture.environment());
        QCOMPARE(child<QLabel>(screen, "versionLine")->text(),
                 QStringLiteral("Made by Corvane \u00b7 Version ") + UpdateChecker::currentVersion());
    }

    void exportWritesTheChosenFile()
    {
        ViewFixture fixture;
        QTemporaryDir folder;
        LocalProfileView screen(fixture.environment());
        QString proposed;
        const QString path = folder.filePath(QStringLiteral("out.json"));
        // The replacement panel records the proposed file name and answers at once with the chosen
        // path. It captures local variables by reference, so it must not be called after this test
        // returns.
        screen.setSavePanel([&](QWidget *, const QString &name) {
            proposed = name;
            return path;
        });
        click(screen, "exportBackupButton");
        QCOMPARE(proposed, QStringLiteral("Quillory Hollin Backup.json"));
        // Written in slices while the window goes on; the progress goes with the work.
        QTRY_COMPARE(screen.message(), std::optional<QString>(QStringLiteral("Backup saved, including covers.")));
        QVERIFY(QFile::exists(path));
        QTRY_VERIFY(!screen.findChild<BackupProgressDialog *>());
        QCOMPARE(screen.statusLine()->text(), QStringLiteral("Backup saved, including covers."));

        // A cancelled panel keeps the status line.
        screen.setSavePanel([](QWidget *, const QString &) { return QString(); });
        click(screen, "exportBackupButton");
        QCOMPARE(screen.statusLine()->text(), QStringLiteral("Backup saved, including covers."));
    }

    void unreadableBackupShowsNoConfirmation()
    {
        ViewFixture fixture;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bad.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This is valid JSON but not a complete backup, so the failure comes from checking the
        // content and not only from parsing.
        file.write("{\"books\": []}");
        file.close();
        LocalProfileView screen(fixture.environment());
        screen.setOpenPanel([&](QWidget *, const QString &) { return path; });
        click(screen, "restoreBackupButton");
        // Reading goes on after the click returns, so the test waits until a message is set. Only
        // then do the missing pending backup and missing confirmation prove anything.
        QTRY_VERIFY(screen.message());
        QVERIFY(screen.message()->startsWith(QStringLiteral("This backup could not be read: ")));
        QVERIFY(!screen.pendingBackup());
        QVERIFY(!screen.confirmation());
    }

    void confirmedRestoreReplacesTheLibrary_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("restore") << true;
        QTest::newRow("cancel") << false;
    }

    void confirmedRestoreReplacesTheLibrary()
    {
        QFETCH(bool, confirm);
        ViewFixture fixture;
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("backup.json"));
        // Exporting the fixture's own library first gives the restore a file in the real format,
        // without a hand-written sample to keep up to date.
        QCOMPARE(BackupActions::exportBackup(fixture.context(), path),
                 QStringLiteral("Backup saved, including covers."));
        LocalProfileView screen(fixture.environment());
        screen.show();
        screen.setOpenPanel([&](QWidget *, const QString &) { return path; });
        click(screen, "restoreBackupButton");
        // The file is read before the question appears. The parsed backup is held here until a
        // button is pressed, so nothing is replaced up to that point.
        QTRY_VERIFY(screen.pendingBackup());
        QMessageBox *box = screen.confirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), BackupActions::confirmationTitle());
        QCOMPARE(box->informativeText(), BackupActions::confirmationMessage());
        QCOMPARE(box->windowTitle(), BackupActions::confirmationTitle());
        // Cancel is the default button, so pressing Return by habit does not replace the library.
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
        auto *restore = box->findChild<QPushButton *>(QStringLiteral("confirmRestoreButton"));
        QVERIFY(restore);
        QCOMPARE(box->buttonRole(restore), QMessageBox::DestructiveRole);
        // A readable file sets no message by itself; one appears only after the restore has been
        // carried out.
        QVERIFY(!screen.message());
        if (confirm)
            restore->click();
        else
            box->button(QMessageBox::Cancel)->click();
        // Either answer releases the pending backup at once, checked here without waiting. After a
        // confirmed restore the work itself goes on, which is why its message is awaited below.
        QVERIFY(!screen.pendingBackup());
        if (confirm)
            QTRY_COMPARE(screen.message(),
                         std::optional<QString>(QStringLiteral("Restored your library and saved covers.")));
        else
            QVERIFY(!screen.message());
        QTRY_VERIFY(!screen.findChild<BackupProgressDialog *>());
    }

    // The work closes the progress dialog; no key does, Return included.
    void progressDialogTakesNoKeys()
    {
        QWidget window;
        window.show();
        BackupProgressDialog dialog(QStringLiteral("Restoring the backup\u2026"), &window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Window modality blocks the parent window while the work runs, but leaves other windows
        // of the application usable.
        QCOMPARE(dialog.windowModality(), Qt::WindowModal);
        // A plain QDialog closes on Escape and may press a default button on Return or Enter, so
        // each of these keys has to be held back.
        for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&dialog, Qt::Key(key));
            QVERIFY(dialog.isVisible());
        }
        // Busy while the size is unknown, then a share of the whole, counts past an int's range included.
        QCOMPARE(dialog.bar()->maximum(), 0);
        // Both numbers are beyond 32 bits, while a progress bar takes int values, so the share is
        // scaled to 1000 steps: 3 / 4 of 1000 is 750. Passing the raw counts through would
        // overflow.
        dialog.setProgress(qint64(3) << 32, qint64(4) << 32);
        QCOMPARE(dialog.bar()->maximum(), 1000);
        QCOMPARE(dialog.bar()->value(), 750);
    }

    void sheetsOpenOverTheScreen()
    {
        ViewFixture fixture;
        // The welcome page is switched off for launch, so finding it later shows that the button
        // opens it regardless of that setting.
        fixture.preferences().setValue(Preferences::showWelcomeOnLaunchKey, false);
        LocalProfileView screen(fixture.environment());
        screen.show();
        click(screen, "recentlyDeletedButton");
        auto *trash = screen.findChild<RecentlyDeletedView *>();
        QVERIFY(trash);
        QVERIFY(trash->isVisible());
        // Closing the first sheet returns control to the screen before the next button is pressed.
        trash->close();
        // The walkthrough opens whatever the launch setting says.
        click(screen, "showWalkthroughButton");
        auto *welcome = screen.findChild<WelcomeView *>();
        QVERIFY(welcome);
        QVERIFY(welcome->isVisible());
        welcome->close();
    }

    void fieldsCarryTheirNames()
    {
        ViewFixture fixture;
        LocalProfileView screen(fixture.environment());
        // Assistive technology reads these names, and the tests fix their wording because a field
        // without one would be announced only by its kind.
        QCOMPARE(screen.nameField()->accessibleName(), QStringLiteral("Your name"));
        QCOMPARE(screen.themePicker()->accessibleName(), QStringLiteral("Theme"));
        QCOMPARE(screen.lendingPeriodPicker()->accessibleName(), QStringLiteral("Default lending period"));
    }

    void grabBothStyles()
    {
        // This makes pictures for a person to look at and compares nothing, so it is skipped
        // unless a target folder is given in the environment.
        const QString out = qEnvironmentVariable("QUILLORY_GRAB_DIR");
        if (out.isEmpty())
            QSKIP("Set QUILLORY_GRAB_DIR to look at the screen.");
        for (const QString &style : {QStringLiteral("stainedGlass"), QStringLiteral("classic")}) {
            // Each style gets its own fixture, with the preference set before the screen is built,
            // so nothing drawn in one style carries over into the other picture.
            ViewFixture fixture;
            fixture.preferences().setValue(Preferences::appearanceStyleKey, style);
            LocalProfileView screen(fixture.environment());
            screen.resize(720, 1400);
            screen.show();
            // Running the event loop for a moment lets layout and painting settle before the
            // picture is taken.
            QTest::qWait(50);
            // The style names the file, for example classic.png in the given folder. save()
            // returns false when it cannot write, for instance to a missing folder, and that fails
            // the test.
            QVERIFY(screen.grab().save(out + u'/' + style + QStringLiteral(".png")));
        }
    }
};

QTEST_MAIN(TestLocalProfileView)
#include "tst_localprofileview.moc"
