#pragma once

#include "platform/backend/authstorage.h"

#include <QHash>

namespace tomekeeper {

// Keeps the session for this run only: the tests' store, and the app's when no keychain answers.
class MemoryAuthStorage : public AuthStorage {
public:
    void store(const QString &key, const QByteArray &value, Stored done) override;
    void retrieve(const QString &key, Retrieved done) override;
    void remove(const QString &key, Stored done) override;

    qsizetype count() const { return m_values.size(); }

private:
    QHash<QString, QByteArray> m_values;
};

} // namespace tomekeeper
