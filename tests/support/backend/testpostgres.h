#pragma once

#include "support/backend/pgconnection.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tomekeeper {

// A private PostgreSQL cluster for one test executable: made in a temporary folder, reachable only through
// a Unix socket in that folder (no TCP port), with a template database holding the hosted platform stub and
// the backend migrations. Each test function takes a fresh database made from the template.
class TestPostgres {
public:
    enum class Start { started, serverMissing, failed };

    TestPostgres() = default;
    ~TestPostgres();
    TestPostgres(const TestPostgres &) = delete;
    TestPostgres &operator=(const TestPostgres &) = delete;

    // initdb, start, then the template database. Safe to call again once started.
    Start start();
    void stop();
    bool isRunning() const { return m_running; }
    QString errorString() const { return m_error; }

    // True when a missing server must fail the test instead of skipping it (QUILLORY_REQUIRE_POSTGRES=1).
    static bool isRequired();
    // The folder of initdb, pg_ctl and postgres, or empty when no server is installed.
    static QString binaryFolder();
    // The platform stub first, then every backend migration in name order.
    static QStringList schemaFiles();

    QString socketFolder() const;
    QString user() const { return QStringLiteral("postgres"); }
    QString connectionString(const QString &database) const;

    // A new database copied from the template; the one handed out before is dropped. Empty on failure.
    QString freshDatabase();
    PgConnection connect(const QString &database) const { return PgConnection(connectionString(database)); }

private:
    bool run(const QString &program, const QStringList &arguments, int timeoutMs = 60000);
    bool applySchema();

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_binaries;
    QString m_error;
    QString m_lastDatabase;
    int m_databaseCount = 0;
    bool m_running = false;
};

} // namespace tomekeeper

// Starts the cluster inside a test function (initTestCase): skips when no server is installed, unless the
// run requires one, and fails on any other problem.
#define TK_START_TEST_POSTGRES(postgres)                                                                               \
    do {                                                                                                               \
        const auto started_ = (postgres).start();                                                                      \
        if (started_ == ::tomekeeper::TestPostgres::Start::serverMissing && !::tomekeeper::TestPostgres::isRequired()) \
            QSKIP(qPrintable((postgres).errorString()));                                                               \
        if (started_ != ::tomekeeper::TestPostgres::Start::started)                                                    \
            QFAIL(qPrintable((postgres).errorString()));                                                               \
    } while (false)
