/*
 * Starts a gateway on a fresh database, fills in two accounts that are friends, and lets a Node
 * script act as the client against it. The script learns the address, key, sign-in code and names
 * through environment variables, so the values set on the gateway and the rows inserted here must
 * agree with those passed on. The test thread serves the requests while the script runs. Success
 * is judged by the script's exit code, by its output and by one row it leaves in the database.
 */
#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace tomekeeper;

// The hosted service's own JavaScript client, pinned by tests/backend/conformance/package-lock.json, runs the
// app's calls against the gateway. Whatever it sends or expects that the gateway does not do is a gateway fault.
class TestConformance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TK_START_TEST_POSTGRES(m_postgres);
        m_node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const bool installed =
            QFileInfo::exists(QStringLiteral(TK_CONFORMANCE_DIR "/node_modules/@supabase/supabase-js"));
        if (m_node.isEmpty() || !installed) {
            const QString why = QStringLiteral("the conformance client is not installed (run scripts/test, which runs "
                                               "npm ci in tests/backend/conformance)");
            // A skipped test is easily overlooked, so where the backend tests are required a
            // missing client is a failure.
            if (TestPostgres::isRequired())
                QFAIL(qPrintable(why));
            QSKIP(qPrintable(why));
        }
    }
    void cleanupTestCase() { m_postgres.stop(); }

    void theHostedClientAgreesWithTheGateway()
    {
        const QString database = m_postgres.freshDatabase();
        QVERIFY(!database.isEmpty());
        BackendGateway gateway(m_postgres.connectionString(database));
        QVERIFY2(gateway.listen(), qPrintable(gateway.errorString()));
        // The code must be the one handed to the script as SIGN_IN_CODE below.
        gateway.setFixedCode(QStringLiteral("246810"));
        gateway.setCodeInterval(30);
        // Ann has an account; Bo lists her, and the two are friends; Bo owns three books.
        QVERIFY(gateway.sql(QStringLiteral("insert into auth.users (email) values ('ann@x.org')")).ok());
        const BackendGateway::Session bo = gateway.issueSession(QStringLiteral("bo@x.org"));
        const QList<std::optional<QByteArray>> owner{bo.userID.toUtf8()};
        QVERIFY(gateway
                    .sql(QStringLiteral("insert into borrowers (id, user_id, name, contact_info, date_added) values "
                                        "(gen_random_uuid(), $1, 'Ann', 'ann@x.org', now())"),
                         owner)
                    .ok());
        // No statement here inserts the invitation: it came from Bo listing an address that has an
        // account. One affected row proves that it was made.
        QVERIFY(gateway.sql(QStringLiteral("update friend_invitations set status = 'accepted'")).affected() == 1);
        QVERIFY(gateway
                    .sql(QStringLiteral("insert into books (id, user_id, title, quantity, date_added) select "
                                        "gen_random_uuid(), $1, 'Friend Book ' || n, 1, now() "
                                        "from generate_series(1, 3) n"),
                         owner)
                    .ok());

        QProcess node;
        node.setProcessChannelMode(QProcess::MergedChannels);
        node.setWorkingDirectory(QStringLiteral(TK_CONFORMANCE_DIR));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GATEWAY_URL"), gateway.url().toString());
        environment.insert(QStringLiteral("GATEWAY_KEY"), gateway.apiKey());
        environment.insert(QStringLiteral("SIGN_IN_EMAIL"), QStringLiteral(" Ann@X.org "));
        environment.insert(QStringLiteral("SIGN_IN_CODE"), QStringLiteral("246810"));
        environment.insert(QStringLiteral("FRIEND_EMAIL"), QStringLiteral("bo@x.org"));
        environment.insert(QStringLiteral("FRIEND_ID"), bo.userID);
        environment.insert(QStringLiteral("BOOK_COUNT"), QStringLiteral("2100"));
        // The client must reach the loopback gateway directly.
        for (const QString &proxy : {QStringLiteral("http_proxy"), QStringLiteral("HTTP_PROXY"),
                                     QStringLiteral("https_proxy"), QStringLiteral("HTTPS_PROXY")})
            environment.remove(proxy);
        node.setProcessEnvironment(environment);
        node.start(m_node, {QStringLiteral("conformance.mjs")});
        QVERIFY(node.waitForStarted(10000));
        // The gateway answers on this thread's event loop, so the wait must keep it turning.
        QTRY_VERIFY_WITH_TIMEOUT(node.state() == QProcess::NotRunning, 120000);
        const QString output = QString::fromUtf8(node.readAll());
        qInfo().noquote() << output.trimmed();
        // A normal exit is not enough: no line may say FAIL, and the sign-out line must be there,
        // which shows that the script got that far.
        QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0, qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("FAIL")), qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("ok sign out")), qPrintable(output));
        // The borrow request the script made is still waiting for an answer.
        QCOMPARE(gateway.sql(QStringLiteral("select status from borrow_requests")).text(), QStringLiteral("pending"));
    }

private:
    TestPostgres m_postgres;
    QString m_node;
};

// The QCoreApplication made here gives the gateway and the timed wait their event loop.
QTEST_GUILESS_MAIN(TestConformance)
#include "tst_conformance.moc"
