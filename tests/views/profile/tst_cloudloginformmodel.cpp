/*
 * Checks three static functions of the sign-in form as plain input and output tables: cleaning a
 * typed code, turning a resend moment into whole seconds, and choosing the send button's title.
 * Their results fit together, since the seconds from the second function are the kind of number
 * the third one puts in its title. The current time is passed in, so no test depends on the clock.
 */
#include "views/profile/cloudloginformmodel.h"

#include <QtTest>

using namespace tomekeeper;

// The sign-in form's code and countdown rules.
class TestCloudLoginFormModel : public QObject {
    Q_OBJECT

private slots:
    void sanitizeCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("six digits") << "123456"
                                    << "123456";
        // The digits in order are 1 to 9; the result stops after six of them and drops the rest.
        QTest::newRow("nine digits among letters, blanks and dashes") << "a1-2 3b4-5c6 789"
                                                                      << "123456";
        // A short code is kept as it is, neither padded nor refused.
        QTest::newRow("four digits broken by a space") << "12 34"
                                                       << "1234";
        QTest::newRow("no numbers") << "abc - xyz"
                                    << "";
        QTest::newRow("blank") << "   "
                               << "";
        // A fraction, a Roman numeral and a superscript are numeric characters but not decimal
        // digits, so they are dropped instead of being converted.
        QTest::newRow("vulgar fraction dropped") << QString::fromUtf8("12½34") << "1234";
        QTest::newRow("roman numeral dropped") << QString::fromUtf8("Ⅻ123456") << "123456";
        QTest::newRow("arabic-indic digits mapped") << QString::fromUtf8("١٢٣٤٥٦") << "123456";
        QTest::newRow("full-width digits mapped") << QString::fromUtf8("１２3456") << "123456";
        // Each of these two digits takes a surrogate pair in a QString, so the text has to be read
        // by code point; looking at single QChars would miss them.
        QTest::newRow("mathematical digits outside the basic plane")
            << QString::fromUcs4(U"\U0001D7D9\U0001D7DA3456") << "123456";
        QTest::newRow("superscript two dropped") << QString::fromUtf8("²123456") << "123456";
    }
    void sanitizeCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CloudLoginFormModel::sanitizeCode(text), expected);
        // Sanitising is stable: the field's own text passes through unchanged.
        QCOMPARE(CloudLoginFormModel::sanitizeCode(expected), expected);
    }

    void resendSecondsRemaining_data()
    {
        QTest::addColumn<bool>("hasMoment");
        QTest::addColumn<qint64>("aheadMilliseconds");
        QTest::addColumn<int>("expected");
        QTest::newRow("no moment") << false << qint64(0) << 0;
        QTest::newRow("full delay") << true << qint64(30'000) << 30;
        // Part seconds round up: 29.2 s gives 30 and 0.5 s gives 1, so the count reaches 0 only
        // when the moment has come. Past moments stop at 0 and never go negative.
        QTest::newRow("29.2 s ahead") << true << qint64(29'200) << 30;
        QTest::newRow("half a second ahead") << true << qint64(500) << 1;
        QTest::newRow("exactly now") << true << qint64(0) << 0;
        QTest::newRow("already past") << true << qint64(-4'000) << 0;
    }
    void resendSecondsRemaining()
    {
        QFETCH(bool, hasMoment);
        QFETCH(qint64, aheadMilliseconds);
        QFETCH(int, expected);
        const QDateTime now(QDate(2026, 12, 27), QTime(12, 0), Qt::UTC);
        // The row without a moment passes nullopt, and its millisecond value is not used.
        const std::optional<QDateTime> moment =
            hasMoment ? std::optional<QDateTime>(now.addMSecs(aheadMilliseconds)) : std::nullopt;
        QCOMPARE(CloudLoginFormModel::resendSecondsRemaining(moment, now), expected);
    }

    void sendButtonTitle_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing sent yet") << false << 0 << "Send Code";
        // The remaining seconds matter only after a code was sent; 12 is ignored here.
        QTest::newRow("nothing sent, countdown ignored") << false << 12 << "Send Code";
        QTest::newRow("sent, counting down") << true << 30 << "Resend in 30s";
        QTest::newRow("sent, last second") << true << 1 << "Resend in 1s";
        QTest::newRow("sent, wait over") << true << 0 << "Resend Code";
    }
    void sendButtonTitle()
    {
        QFETCH(bool, sent);
        QFETCH(int, remaining);
        QFETCH(QString, expected);
        QCOMPARE(CloudLoginFormModel::sendButtonTitle(sent, remaining), expected);
    }
};

// The functions are static and need neither an event loop nor widgets, so the test runs without an
// application object.
QTEST_APPLESS_MAIN(TestCloudLoginFormModel)
#include "tst_cloudloginformmodel.moc"
