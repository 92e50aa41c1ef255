/*
 * Checks the e-mail drafts from their parts up to the whole: data tables pin down the link and the
 * body text, then composeBorrowRequest() joins them with the stored preferences. Links are
 * compared as exact encoded text and their subject is read back, so each must look right and lose
 * nothing. No mail program starts, as the service is handed a function that collects the URLs. The
 * compose test keeps one service and one list throughout, so its counts build on the earlier
 * calls.
 */
#include "platform/desktop/preferences.h"
#include "services/lending/emailreminderservice.h"

#include <QTemporaryDir>
#include <QtTest>
#include <QUrlQuery>

using namespace tomekeeper;

// The borrow-request draft: its texts and the exact links it opens.
class TestEmailReminderService : public QObject {
    Q_OBJECT

private slots:
    // The first rows pair a method with its address form, the later ones hold the encoding rules;
    // the body is B throughout. Method names match exactly, and an unknown one falls back to
    // mailto:, as GMAIL and thunderbird show.
    void links_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("link");
        const QString sam = QStringLiteral("sam@example.org");
        QTest::newRow("default") << "default" << sam << "S"
                                 << "mailto:sam@example.org?subject=S&body=B";
        QTest::newRow("gmail") << "gmail" << sam << "S"
                               << "https://mail.google.com/mail/?view=cm&fs=1&to=sam@example.org&su=S&body=B";
        QTest::newRow("outlook")
            << "outlook" << sam << "S"
            << "https://outlook.live.com/mail/deeplink/compose?to=sam@example.org&subject=S&body=B";
        QTest::newRow("yahoo") << "yahoo" << sam << "S"
                               << "https://compose.mail.yahoo.com/?to=sam@example.org&subject=S&body=B";
        QTest::newRow("fastmail") << "fastmail" << sam << "S"
                                  << "https://app.fastmail.com/mail/inbox/compose?to=sam@example.org&subject=S&body=B";
        QTest::newRow("capitals are not gmail") << "GMAIL" << sam << "S"
                                                << "mailto:sam@example.org?subject=S&body=B";
        QTest::newRow("unknown method") << "thunderbird" << sam << "S"
                                        << "mailto:sam@example.org?subject=S&body=B";
        // A plain & would start a new parameter and # a fragment, and some readers take + for a
        // space. The % is encoded too: the subject's own %2B goes out as %252B and decodes to %2B
        // again, not to a plus sign.
        QTest::newRow("delimiters arrive intact")
            << "default" << sam << "a&b+c#d=e%f 50%2B"
            << "mailto:sam@example.org?subject=a%26b%2Bc%23d%3De%25f%2050%252B&body=B";
        // A query may hold these characters as they are. Encoding them would still decode to the
        // same subject but fail the exact comparison.
        QTest::newRow("punctuation a query allows") << "default" << sam << "/?:@!$'()*,;-._~"
                                                    << "mailto:sam@example.org?subject=/?:@!$'()*,;-._~&body=B";
        QTest::newRow("other punctuation")
            << "default" << sam << "[x] \"q\" <a>\n|^`{}\\"
            << "mailto:sam@example.org?subject=%5Bx%5D%20%22q%22%20%3Ca%3E%0A%7C%5E%60%7B%7D%5C&body=B";
        QTest::newRow("typographic quotes and dash")
            << "gmail" << sam << "“Emma” — ok"
            << "https://mail.google.com/mail/?view=cm&fs=1&to=sam@example.org&su="
               "%E2%80%9CEmma%E2%80%9D%20%E2%80%94%20ok&body=B";
        // In a mailto: link the address is the path, so + stays plain while the space and the %
        // are encoded.
        QTest::newRow("address as a path") << "default"
                                           << "sam smith%+x@example.org"
                                           << "S"
                                           << "mailto:sam%20smith%25+x@example.org?subject=S&body=B";
        // Here the address is a query value: a plain & would end it after the a, and + is encoded
        // as well. The @ stays plain in both places.
        QTest::newRow("address as a web-mail value") << "outlook"
                                                     << "a&b+c@example.org"
                                                     << "S"
                                                     << "https://outlook.live.com/mail/deeplink/compose?to=a%26b%2Bc@"
                                                        "example.org&subject=S&body=B";
        QTest::newRow("two slashes in a web-mail value") << "yahoo"
                                                         << "//x"
                                                         << "S"
                                                         << "https://compose.mail.yahoo.com/?to=//x&subject=S&body=B";
    }
    void links()
    {
        QFETCH(QString, method);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, link);
        const std::optional<QUrl> url = EmailReminderService::mailLink(method, to, subject, QStringLiteral("B"));
        QVERIFY(url);
        // Fully encoded, the link is plain ASCII, so reading its bytes as Latin-1 loses nothing
        // and both forms must agree.
        QCOMPARE(url->toString(QUrl::FullyEncoded), link);
        QCOMPARE(QString::fromLatin1(url->toEncoded()), link);
        // Gmail calls the subject su, the other services subject.
        const QString subjectItem = method == QLatin1String("gmail") ? QStringLiteral("su") : QStringLiteral("subject");
        QCOMPARE(QUrlQuery(*url).queryItemValue(subjectItem, QUrl::FullyDecoded), subject);
    }

    // Without a host, a path that starts with // cannot be written as a URL, since the text after
    // the slashes would be read as the host. mailLink() then gives nullopt, which callers must
    // check for.
    void addressWithTwoLeadingSlashesGivesNoMailtoLink()
    {
        QCOMPARE(EmailReminderService::mailLink(QStringLiteral("default"), QStringLiteral("//evil"),
                                                QStringLiteral("S"), QStringLiteral("B")),
                 std::nullopt);
    }

    // The greeting skips leading spaces and takes the name up to the next space. The signature
    // adds the trimmed profile name, or is a bare Warmly without a comma when nothing is left of
    // it.
    void draftTexts_data()
    {
        QTest::addColumn<QString>("friendName");
        QTest::addColumn<QString>("profileName");
        QTest::addColumn<QString>("greeting");
        QTest::addColumn<QString>("signature");
        QTest::newRow("first word greeted") << "Sam Smith"
                                            << ""
                                            << "Hi Sam,"
                                            << "Warmly";
        QTest::newRow("leading spaces") << "  Orlen"
                                        << "   "
                                        << "Hi Orlen,"
                                        << "Warmly";
        QTest::newRow("empty name") << ""
                                    << " Kim \n"
                                    << "Hi ,"
                                    << "Warmly,\nKim";
        // With no word to find, the name is used whole: its three spaces and the one after Hi make
        // four before the comma.
        QTest::newRow("spaces only") << "   "
                                     << "Kim Lee"
                                     << "Hi    ,"
                                     << "Warmly,\nKim Lee";
        QTest::newRow("tabs do not split") << "Ann\tLee Smith"
                                           << ""
                                           << "Hi Ann\tLee,"
                                           << "Warmly";
    }
    void draftTexts()
    {
        QFETCH(QString, friendName);
        QFETCH(QString, profileName);
        QFETCH(QString, greeting);
        QFETCH(QString, signature);
        const QString body = EmailReminderService::borrowRequestBody(friendName, QStringLiteral("Emma"), profileName);
        QCOMPARE(body, greeting +
                           QStringLiteral("\n\nI was looking through your library in Quillory and spotted “Emma”. "
                                          "Could I borrow it sometime? No hurry at all — next time we see each other "
                                          "is perfect.\n\n") +
                           signature);
    }

    void composeOpensTheChosenService()
    {
        // Declared before the preferences, so the folder is removed only after they are gone. The
        // user's own settings stay out of the test.
        QTemporaryDir folder;
        auto preferences = Preferences::inFile(folder.filePath(QStringLiteral("settings.ini")));
        preferences->setValue(Preferences::profileNameKey, QStringLiteral(" Kim "));
        QList<QUrl> opened;
        const EmailReminderService service(*preferences, [&](const QUrl &url) { opened.append(url); });

        service.composeBorrowRequest(QStringLiteral("Sam Smith"), QStringLiteral("sam@example.org"),
                                     QStringLiteral("Emma"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(
            opened.last().toString(QUrl::FullyEncoded),
            QStringLiteral("mailto:sam@example.org?subject=Could%20I%20borrow%20%E2%80%9CEmma%E2%80%9D?&body=Hi%20"
                           "Sam,%0A%0AI%20was%20looking%20through%20your%20library%20in%20Quillory%20and%20spotted%"
                           "20%E2%80%9CEmma%E2%80%9D.%20Could%20I%20borrow%20it%20sometime?%20No%20hurry%20at%20all%"
                           "20%E2%80%94%20next%20time%20we%20see%20each%20other%20is%20perfect.%0A%0AWarmly,%0AKim"));

        // The service is not rebuilt, so it has to read the method anew when composing; before
        // this no method was stored and mailto: was used.
        preferences->setValue(Preferences::emailMethodKey, QStringLiteral("fastmail"));
        service.composeBorrowRequest(QStringLiteral("Sam"), QStringLiteral("sam@example.org"),
                                     QStringLiteral("Tom & Jerry #2"));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().host(), QStringLiteral("app.fastmail.com"));
        QCOMPARE(QUrlQuery(opened.last()).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Could I borrow “Tom & Jerry #2”?"));

        // Back to mailto:, where this address gives no link. Nothing may be opened then, so the
        // count stays at 2.
        preferences->setValue(Preferences::emailMethodKey, QStringLiteral("default"));
        service.composeBorrowRequest(QStringLiteral("Sam"), QStringLiteral("//evil"), QStringLiteral("Emma"));
        QCOMPARE(opened.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestEmailReminderService)
#include "tst_emailreminderservice.moc"
