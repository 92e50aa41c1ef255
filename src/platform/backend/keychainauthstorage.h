#pragma once

#include "platform/backend/authstorage.h"
#include "platform/backend/memoryauthstorage.h"

#include <QObject>
#include <QString>

namespace tomekeeper {

// The sign-in session in the desktop's Secret Service. When no keychain answers, the session lives in
// memory for the rest of the run and the user signs in again next time; it is never written to a file.
class KeychainAuthStorage : public QObject, public AuthStorage {
    Q_OBJECT

public:
    explicit KeychainAuthStorage(const QString &service, QObject *parent = nullptr);

    void store(const QString &key, const QByteArray &value, Stored done) override;
    void retrieve(const QString &key, Retrieved done) override;
    void remove(const QString &key, Stored done) override;

    // True once a keychain failed and the session is kept in memory only.
    bool isMemoryOnly() const { return m_memoryOnly; }

private:
    void fallBackToMemory();

    QString m_service;
    bool m_memoryOnly = false;
    MemoryAuthStorage m_memory;
};

} // namespace tomekeeper
