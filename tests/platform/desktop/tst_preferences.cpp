/*
 * Checks the desktop settings store through an ini file in a temporary folder: defaults are
 * answered from an empty store, written values survive reopening the file, and the library
 * identifier keeps its first value. Each test makes its own folder, so no settings pass from one
 * to the next. Where persistence matters, the first store lives in an inner scope and is destroyed
 * before a second one opens the same path.
 */
#include "platform/desktop/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tomekeeper;

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void defaultsAreReadWithoutBeingWritten()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        auto preferences = Preferences::inFile(path);
        QCOMPARE(preferences->appearanceStyle(), QStringLiteral("stainedGlass"));
        QVERIFY(!preferences->isClassicStyle());
        QVERIFY(preferences->showWelcomeOnLaunch());
        QCOMPARE(preferences->bookViewMode(), QStringLiteral("list"));
        QCOMPARE(preferences->bookSort(), QStringLiteral("Title"));
        QCOMPARE(preferences->defaultLendingWeeks(), 26);
        QCOMPARE(preferences->profileName(), QString());
        QVERIFY(!preferences->showReturnedBorrowedBooks());
        QCOMPARE(preferences->profileLibraryName(), std::optional<QString>());
        QCOMPARE(preferences->profileEmail(), std::optional<QString>());
        QCOMPARE(preferences->emailMethod(), QStringLiteral("default"));
        QCOMPARE(preferences->lastPrivateUpdateCheck(), 0.0);
        // Pending writes are asked for before the file is looked at: a getter that stored its
        // default would leave a non-empty file here.
        preferences->sync();
        QVERIFY(!QFileInfo::exists(path) || QFileInfo(path).size() == 0);
    }

    void valuesRoundTripAndSignal()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        {
            auto preferences = Preferences::inFile(path);
            QSignalSpy spy(preferences.get(), &Preferences::changed);
            preferences->setValue(Preferences::appearanceStyleKey, QStringLiteral("classic"));
            preferences->setValue(Preferences::appearanceStyleKey, QStringLiteral("classic"));
            preferences->setValue(Preferences::profileEmailKey, QString(""));
            // Three writes give two signals: the repeated "classic" changes nothing, while the
            // empty e-mail counts as a change from unset.
            QCOMPARE(spy.count(), 2);
            QCOMPARE(spy.first().first().toString(), QStringLiteral("appearanceStyle"));
        }
        auto reread = Preferences::inFile(path);
        QVERIFY(reread->isClassicStyle());
        // The empty text must come back as a set value and not as nullopt, which keeps a cleared
        // e-mail apart from one never entered.
        QCOMPARE(reread->profileEmail(), std::optional<QString>(QString("")));
        reread->setValue(Preferences::appearanceStyleKey, QStringLiteral("anything else"));
        QVERIFY(!reread->isClassicStyle());
    }

    void libraryIdentifierIsDrawnOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.ini"));
        QUuid first;
        {
            auto preferences = Preferences::inFile(path);
            // This must come before the first myLibraryID() call, which draws and stores the
            // identifier.
            QVERIFY(!preferences->contains(Preferences::myLibraryIDKey));
            first = preferences->myLibraryID();
            QVERIFY(!first.isNull());
            QCOMPARE(preferences->myLibraryID(), first);
        }
        QCOMPARE(Preferences::inFile(path)->myLibraryID(), first);
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
