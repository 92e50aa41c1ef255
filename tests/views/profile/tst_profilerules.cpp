/*
 * Checks the wording rules of the profile page as plain functions from settings to sentences, with
 * no window, store or session involved. The library name and reminder tests are table-driven: a
 * slot ending in _data fills named rows, and QtTest runs the slot of the same name once per row.
 * The other tests compare directly and pin down the wording used when a setting is empty or
 * unknown. The tests share no state, so their order does not matter.
 */
#include "views/profile/profilerules.h"

#include <QtTest>

using namespace tomekeeper;

// The library name the profile suggests and the sentences built from the settings.
class TestProfileRules : public QObject {
    Q_OBJECT

private slots:
    // The first word of the name gets "'s Library" added, so "  Orlen   Vale " loses its leading
    // blanks and everything after "Orlen". A blank name must give an empty string, not a bare "'s
    // Library".
    void suggestedLibraryName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one word") << "Orlen"
                                  << "Orlen's Library";
        QTest::newRow("first of several words") << "  Orlen   Vale "
                                                << "Orlen's Library";
        QTest::newRow("tab and newline between") << "\tOrlen\nVale"
                                                 << "Orlen's Library";
        // Splitting at the ASCII space alone would fail these three rows: U+00A0, U+2003 and
        // U+2028 have to end the first word too.
        QTest::newRow("no-break space") << QStringLiteral("Orlen\u00A0Vale") << "Orlen's Library";
        QTest::newRow("em space") << QStringLiteral("Orlen\u2003Vale") << "Orlen's Library";
        QTest::newRow("line separator") << QStringLiteral("Orlen\u2028Vale") << "Orlen's Library";
        QTest::newRow("blank") << "  \n "
                               << "";
    }
    void suggestedLibraryName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ProfileRules::suggestedLibraryName(name), expected);
    }

    void howThisIsUsedText_data()
    {
        QTest::addColumn<QString>("libraryName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Both fallbacks at once: an empty library name becomes “my library”, and an empty name
        // drops the comma and brings in the word "just".
        QTest::newRow("nothing set") << ""
                                     << ""
                                     << QString::fromUtf8("When you email someone a return reminder, the message "
                                                          "mentions “my library” and is signed with just “Warmly”.");
        QTest::newRow("both set") << "The Stacks"
                                  << "Orlen"
                                  << QString::fromUtf8("When you email someone a return reminder, the message "
                                                       "mentions “The Stacks” and is signed “Warmly, Orlen”.");
    }
    void howThisIsUsedText()
    {
        QFETCH(QString, libraryName);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ProfileRules::howThisIsUsedText(libraryName, name), expected);
    }

    void startsAsText()
    {
        QCOMPARE(ProfileRules::startsAsText(QString()),
                 QString::fromUtf8("Starts as your first name’s library. You can rename it anytime."));
        QCOMPARE(ProfileRules::startsAsText(QStringLiteral("Orlen's Library")),
                 QString::fromUtf8("Starts as “Orlen's Library”. You can rename it anytime."));
    }

    void emailMethodExplanationFallsBackToTheDefaultApp()
    {
        const QString defaultApp =
            QStringLiteral("Email buttons will open a ready-to-send draft in your computer's default email app.");
        QCOMPARE(ProfileRules::emailMethodExplanation(QStringLiteral("default")), defaultApp);
        QCOMPARE(ProfileRules::emailMethodExplanation(QStringLiteral("outlook")),
                 QStringLiteral("Email buttons will open a ready-to-send draft in Outlook on the web."));
        // A value outside the known methods gets the same sentence as "default", and so does a
        // null string.
        QCOMPARE(ProfileRules::emailMethodExplanation(QStringLiteral("carrier pigeon")), defaultApp);
        QCOMPARE(ProfileRules::emailMethodExplanation(QString()), defaultApp);
        // The fallback method must also stay first in the list. QLatin1String makes this a
        // comparison of text, not of pointers.
        QCOMPARE(QLatin1String(ProfileRules::emailMethods().front().value), QLatin1String("default"));
    }

    void appearanceHelpFollowsTheStyle()
    {
        QCOMPARE(ProfileRules::appearanceHelp(QStringLiteral("stainedGlass")),
                 QStringLiteral("Richer jewel-tone glass and a bolder top bar throughout the app."));
        // Classic, and any value no button offers.
        QCOMPARE(ProfileRules::appearanceHelp(QStringLiteral("classic")),
                 QStringLiteral("The simpler frosted look Quillory used to have."));
        QCOMPARE(ProfileRules::appearanceHelp(QStringLiteral("neon")),
                 QStringLiteral("The simpler frosted look Quillory used to have."));
    }
};

// A QCoreApplication is enough here, since no widget is created.
QTEST_GUILESS_MAIN(TestProfileRules)
#include "tst_profilerules.moc"
