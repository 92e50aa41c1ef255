#pragma once

#include "support/backend/backendgateway.h"
#include "support/backend/testpostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace tomekeeper {

// Runs the event loop until the condition holds, or false when the time runs out first.
inline bool waitFor(const std::function<bool()> &condition, qint64 limitMilliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The test backend the cloud benches measure against: a private cluster and the loopback gateway, whose
// sign-in code is always 123456.
class BenchBackend {
public:
    // False, with the reason on the error stream, when either could not start.
    bool start()
    {
        if (m_postgres.start() != TestPostgres::Start::started) {
            std::fprintf(stderr, "%s\n", qPrintable(m_postgres.errorString()));
            return false;
        }
        QString error;
        m_gateway = BackendGateway::overFreshDatabase(m_postgres, &error);
        if (!m_gateway) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        m_gateway->setFixedCode(QStringLiteral("123456"));
        return true;
    }

    BackendGateway &gateway() { return *m_gateway; }

private:
    TestPostgres m_postgres;
    std::unique_ptr<BackendGateway> m_gateway;
};

} // namespace tomekeeper
