/*
 * Stores values through asynchronous keychain jobs and switches to an in-memory store when the
 * keychain fails. The switch is one-way: once m_memoryOnly is set, later calls no longer start a
 * job. Each job's finished signal decides whether to answer the caller or to repeat the request
 * against memory.
 */
#include "platform/backend/keychainauthstorage.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

namespace tomekeeper {

KeychainAuthStorage::KeychainAuthStorage(const QString &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

void KeychainAuthStorage::fallBackToMemory()
{
    m_memoryOnly = true;
}

void KeychainAuthStorage::store(const QString &key, const QByteArray &value, Stored done)
{
    if (m_memoryOnly)
        return m_memory.store(key, value, std::move(done));
    // The job has this object as parent and as the connection's context, so its answer does not
    // arrive once the storage is gone.
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    // With the insecure fallback off, a missing keychain makes the job fail instead of saving the
    // value as plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setBinaryData(value);
    connect(job, &QKeychain::Job::finished, this, [this, key, value, done](QKeychain::Job *finished) {
        if (finished->error() == QKeychain::NoError) {
            if (done)
                done(true);
            return;
        }
        // The value that could not be saved goes to memory at once, so the caller still gets a
        // success and a later retrieve finds it.
        fallBackToMemory();
        m_memory.store(key, value, done);
    });
    job->start();
}

void KeychainAuthStorage::retrieve(const QString &key, Retrieved done)
{
    if (m_memoryOnly)
        return m_memory.retrieve(key, std::move(done));
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, key, done](QKeychain::Job *finished) {
        const auto *read = static_cast<QKeychain::ReadPasswordJob *>(finished);
        if (read->error() == QKeychain::NoError) {
            if (done)
                done(read->binaryData());
            return;
        }
        // A missing entry only means nothing was stored, so the keychain stays in use; any other
        // error switches to memory.
        if (read->error() != QKeychain::EntryNotFound)
            fallBackToMemory();
        m_memory.retrieve(key, done);
    });
    job->start();
}

void KeychainAuthStorage::remove(const QString &key, Stored done)
{
    // Memory is cleared first in either mode, so no copy kept there can outlive the removal.
    m_memory.remove(key, {});
    if (m_memoryOnly) {
        if (done)
            done(true);
        return;
    }
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, done](QKeychain::Job *finished) {
        const QKeychain::Error error = finished->error();
        if (error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError)
            fallBackToMemory();
        // Reports failure only where an entry may still exist: access denied or deletion failed. A
        // missing entry counts as removed.
        if (done)
            done(error != QKeychain::AccessDenied && error != QKeychain::AccessDeniedByUser &&
                 error != QKeychain::CouldNotDeleteEntry);
    });
    job->start();
}

} // namespace tomekeeper
