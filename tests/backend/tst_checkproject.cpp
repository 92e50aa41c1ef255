/*
 * Breaks one safeguard of a freshly made database, runs the check-project script on it as a child
 * process, and compares the exit code and printed text with what the row expects. A row is a pair:
 * the statement that does the damage and the line the script must print for it. The unbroken row
 * leaves both out and expects the message that the project is ready.
 */
#include "support/backend/backendsql.h"
#include "support/backend/testpostgres.h"

#include <QProcess>
#include <QtTest>

using namespace tomekeeper;

// backend/check-project, the user's check of a hosted project, run against the migrated test database and
// against copies with one safeguard taken away.
class TestCheckProject : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TK_START_TEST_POSTGRES(m_postgres); }
    void cleanupTestCase() { m_postgres.stop(); }

    void findsEachMissingSafeguard_data()
    {
        QTest::addColumn<QString>("sabotage");
        QTest::addColumn<QString>("problem");
        QTest::newRow("ready") << QString() << QString();
        QTest::newRow("row security off") << "alter table public.books disable row level security"
                                          << "problem: table public.books has row security off";
        QTest::newRow("a new table without row security") << "create table public.notes (id int)"
                                                          << "problem: table public.notes has row security off";
        QTest::newRow("procedure open to anon")
            << "grant execute on function public.disconnect_cloud_friend(text) to anon"
            << "problem: procedure public.disconnect_cloud_friend can be executed by anon";
        QTest::newRow("procedure missing") << "drop function public.list_mutual_cloud_friends()"
                                           << "problem: procedure public.list_mutual_cloud_friends is missing";
        QTest::newRow("public bucket") << "update storage.buckets set public = true"
                                       << "problem: bucket book-covers is public";
        QTest::newRow("no bucket") << "delete from storage.buckets"
                                   << "problem: bucket book-covers is missing";
        // The schema is complete but for one constraint. The script must name the whole migration
        // as unapplied when that constraint is gone.
        QTest::newRow("only the first migration")
            << "alter table public.books drop constraint books_tags_cap"
            << "problem: migration 0002_private_invitations_and_paged_libraries.sql is not applied";
    }
    void findsEachMissingSafeguard()
    {
        QFETCH(QString, sabotage);
        QFETCH(QString, problem);
        // The damage is not undone, so each row needs a database of its own.
        const QString database = m_postgres.freshDatabase();
        QVERIFY(!database.isEmpty());
        if (!sabotage.isEmpty()) {
            BackendSql sql(m_postgres.connect(database));
            const PgResult done = sql.admin(sabotage);
            QVERIFY2(done.ok(), qPrintable(done.message()));
        }
        QProcess check;
        // The problem line is compared whole, so it must be caught whichever stream the script
        // writes it to.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("bash"),
                    {QStringLiteral(TK_BACKEND_DIR "/check-project"), m_postgres.connectionString(database)});
        QVERIFY(check.waitForFinished(60000));
        const QString output = QString::fromUtf8(check.readAll()).trimmed();
        if (problem.isEmpty()) {
            QVERIFY2(check.exitCode() == 0, qPrintable(output));
            QVERIFY(output.startsWith(QLatin1String("The project is ready")));
        } else {
            // The whole output must equal the one problem, so a script that also reports a second
            // one fails the row.
            QCOMPARE(check.exitCode(), 1);
            QCOMPARE(output, problem);
        }
    }

private:
    TestPostgres m_postgres;
};

QTEST_GUILESS_MAIN(TestCheckProject)
#include "tst_checkproject.moc"
