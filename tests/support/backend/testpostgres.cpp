/*
 * Builds a throwaway PostgreSQL cluster and hands out databases from it. Starting finds the
 * server's programs, makes a temporary folder, runs initdb and pg_ctl on it, then loads the schema
 * into a template database. Each later request for a database copies that template, so the
 * migrations run once per cluster. The folder is the shared state: it holds the data, the log and
 * the socket, and serves as the working directory of the server tools, so it has to outlive the
 * server. Failures leave their text in m_error.
 */
#include "support/backend/testpostgres.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace tomekeeper {

namespace {

// Used unquoted in SQL, so it has to stay a plain lower-case identifier. The cluster is private,
// so a fixed name cannot clash with another run.
const QString templateName = QStringLiteral("quillory_template");

// initdb refuses to run as root, so root runs every server command as the account the packages create.
bool runsAsRoot()
{
    // The effective user id decides, since that is the identity the child processes run with.
    return geteuid() == 0;
}

} // namespace

TestPostgres::~TestPostgres()
{
    // Runs before the members are destroyed, so the server is stopped while its folder still
    // exists.
    stop();
}

bool TestPostgres::isRequired()
{
    return qEnvironmentVariable("QUILLORY_REQUIRE_POSTGRES") == QLatin1String("1");
}

QString TestPostgres::binaryFolder()
{
    // The pg_config on PATH is asked first, so a chosen installation wins over the packaged ones.
    // A missing tool, a timeout, an error exit or a folder without initdb falls through to the
    // search below.
    const QString pgConfig = QStandardPaths::findExecutable(QStringLiteral("pg_config"));
    if (!pgConfig.isEmpty()) {
        QProcess process;
        process.start(pgConfig, {QStringLiteral("--bindir")});
        if (process.waitForFinished(10000) && process.exitCode() == 0) {
            const QString folder = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            if (QFileInfo(folder + QStringLiteral("/initdb")).isExecutable())
                return folder;
        }
    }
    // libpq-dev's pg_config may name the client's folder; the server lives in a versioned one.
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric mode compares digit runs as numbers and the swapped arguments sort downwards, so 16
    // comes before 9.6. A plain text sort downwards would put 9.6 first.
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric(b, a); });
    for (const QString &version : versions) {
        const QString folder = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFileInfo(folder + QStringLiteral("/initdb")).isExecutable())
            return folder;
    }
    return {};
}

QStringList TestPostgres::schemaFiles()
{
    // Order matters, because applySchema runs the files as listed and stops at the first failure.
    // A new migration needs a name that sorts after those it builds on.
    QStringList files{QStringLiteral(TK_PLATFORM_STUB)};
    const QDir migrations(QStringLiteral(TK_BACKEND_MIGRATIONS_DIR));
    for (const QString &name : migrations.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name))
        files.append(migrations.filePath(name));
    return files;
}

QString TestPostgres::socketFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

QString TestPostgres::connectionString(const QString &database) const
{
    // libpq takes a host that begins with a slash as the folder of a Unix socket. The quotes keep
    // a path with spaces in one piece. No password is given, because initdb sets up trust
    // authentication.
    return QStringLiteral("host='%1' user=postgres dbname='%2' connect_timeout=10").arg(socketFolder(), database);
}

bool TestPostgres::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // Both output channels end up in one text, so the error message below holds whatever the tool
    // printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server account may not be able to enter the caller's folder, and the server tools refuse to start
    // without a current folder they can reach.
    process.setWorkingDirectory(m_folder->path());
    const QString path = m_binaries + QLatin1Char('/') + program;
    if (runsAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} +
                          arguments);
    else
        process.start(path, arguments);
    // A program that cannot start also makes the wait return false, so this branch covers a failed
    // start, a timeout, a crash and a nonzero exit. The first message is replaced when there was
    // no process to produce output.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
        if (process.error() == QProcess::FailedToStart)
            m_error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        // After a timeout the process is still running; it is killed and reaped here, before
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return true;
}

TestPostgres::Start TestPostgres::start()
{
    if (m_running)
        return Start::started;
    m_binaries = binaryFolder();
    if (m_binaries.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL is not installed (no initdb found); scripts/setup installs it");
        return Start::serverMissing;
    }
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillory-pg-XXXXXX"));
    if (!m_folder->isValid()) {
        m_error = QStringLiteral("no temporary folder: %1").arg(m_folder->errorString());
        return Start::failed;
    }
    const QString folder = m_folder->path();
    // QTemporaryDir makes a folder for its owner alone. This opens it to 0755, so other accounts
    // can enter and read it but not write.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    if (runsAsRoot()) {
        QProcess chown;
        // The colon with no group after it also gives the folder the login group of the postgres
        // account.
        chown.start(QStringLiteral("chown"), {QStringLiteral("postgres:"), folder});
        if (!chown.waitForFinished(10000) || chown.exitCode() != 0) {
            m_error = QStringLiteral("cannot hand %1 to the postgres account: %2")
                          .arg(folder, QString::fromLocal8Bit(chown.readAllStandardError()).trimmed());
            return Start::failed;
        }
        // Owning the folder is not enough: each parent must let the account through as well.
        // Testing write access as that account catches a closed parent here, with a clearer
        // message than initdb would give.
        QProcess reach;
        reach.setWorkingDirectory(folder);
        reach.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                QStringLiteral("test"), QStringLiteral("-w"), folder});
        if (!reach.waitForFinished(10000) || reach.exitCode() != 0) {
            m_error = QStringLiteral("the postgres account cannot reach %1 (check the modes of its parent folders "
                                     "or set TMPDIR)")
                          .arg(folder);
            return Start::failed;
        }
    }
    const QString data = folder + QStringLiteral("/data");
    // The superuser name matches the user in connectionString. The fixed encoding and C.UTF-8
    // locale keep sorting independent of the machine's language, and skipping the sync saves time
    // on data that is thrown away.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"),
              QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}))
        return Start::failed;
    // The socket lives in the private folder and no TCP port is opened, so parallel test executables and a
    // system cluster never meet. Times are written in UTC, as the hosted service writes them, whatever the
    // machine's zone.
    const QString options =
        QStringLiteral("-c listen_addresses='' -k %1 -c fsync=off -c synchronous_commit=off -c TimeZone=UTC "
                       "-c full_page_writes=off")
            .arg(folder);
    // The -w makes pg_ctl wait until the server accepts connections, so applySchema can connect at
    // once. The -l sends the server's output to a file instead of the pipe read by run.
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-l"),
              folder + QStringLiteral("/server.log"), QStringLiteral("-o"), options, QStringLiteral("start")}))
        return Start::failed;
    // Set before the schema is loaded, because stop does nothing unless it is set, and a schema
    // failure has to shut the server down.
    m_running = true;
    if (!applySchema()) {
        stop();
        return Start::failed;
    }
    return Start::started;
}

bool TestPostgres::applySchema()
{
    // A session must be connected to some database before it can create another, and initdb always
    // makes this one.
    PgConnection admin = connect(QStringLiteral("postgres"));
    if (!admin.isOpen()) {
        m_error = QStringLiteral("cannot connect to the test cluster: %1").arg(admin.errorMessage());
        return false;
    }
    if (const PgResult created = admin.exec(QStringLiteral("create database %1").arg(templateName)); !created.ok()) {
        m_error = created.message();
        return false;
    }
    // PostgreSQL refuses to copy a database that other sessions are using, so the connection to
    // the template stays local to this function.
    PgConnection schema = connect(templateName);
    for (const QString &path : schemaFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        if (const PgResult applied = schema.execScript(file.readAll()); !applied.ok()) {
            m_error =
                QStringLiteral("%1: %2 (%3)").arg(QFileInfo(path).fileName(), applied.message(), applied.sqlState());
            return false;
        }
    }
    return true;
}

QString TestPostgres::freshDatabase()
{
    if (!m_running)
        return {};
    PgConnection admin = connect(QStringLiteral("postgres"));
    // The force option ends sessions a test left open, which would otherwise block the drop. After
    // a stop and a new start the remembered name belongs to the old cluster, hence "if exists".
    if (!m_lastDatabase.isEmpty())
        admin.exec(QStringLiteral("drop database if exists %1 with (force)").arg(m_lastDatabase));
    // The counter goes up even when creation fails, so names run test_1, test_2 and so on without
    // reuse.
    const QString name = QStringLiteral("test_%1").arg(++m_databaseCount);
    if (const PgResult created = admin.exec(QStringLiteral("create database %1 template %2").arg(name, templateName));
        !created.ok()) {
        m_error = created.message();
        return {};
    }
    m_lastDatabase = name;
    return name;
}

void TestPostgres::stop()
{
    if (!m_running)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit stop, returns
    // early.
    m_running = false;
    // Immediate mode skips the orderly shutdown and its checkpoint, which is fine for data about
    // to be deleted. The folder goes last, because run works inside it and the data path is built
    // from it.
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), socketFolder() + QStringLiteral("/data"), QStringLiteral("-m"),
                                   QStringLiteral("immediate"), QStringLiteral("stop")});
    m_folder.reset();
}

} // namespace tomekeeper
