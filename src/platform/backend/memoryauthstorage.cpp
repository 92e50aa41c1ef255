/*
 * Holds the values in a hash and calls each callback before the method returns, so callers must be
 * ready for an answer during their own call.
 */
#include "platform/backend/memoryauthstorage.h"

namespace tomekeeper {

void MemoryAuthStorage::store(const QString &key, const QByteArray &value, Stored done)
{
    m_values.insert(key, value);
    if (done)
        done(true);
}

void MemoryAuthStorage::retrieve(const QString &key, Retrieved done)
{
    const auto found = m_values.constFind(key);
    // An unknown key answers with nullopt.
    if (done)
        done(found == m_values.cend() ? std::nullopt : std::optional<QByteArray>(*found));
}

void MemoryAuthStorage::remove(const QString &key, Stored done)
{
    m_values.remove(key);
    if (done)
        done(true);
}

} // namespace tomekeeper
