#pragma once

#include "platform/backend/authstorage.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace tomekeeper {

// The sign-in session in one file of its own, readable only by the user: the folder is made 0700 and the
// file is created 0600 before anything is written to it. A folder that another user owns, or that group or
// others may write, is refused, since whoever can write it can swap the file. Safe from any thread; every
// call reads the file afresh. The app keeps its session in the keychain; this store serves the sandbox.
class AuthSessionFileStorage : public AuthStorage {
public:
    AuthSessionFileStorage(const QString &directoryPath, const QString &fileName);

    const QString &directoryPath() const { return m_directoryPath; }
    const QString &filePath() const { return m_filePath; }

    // False, with the reason in `error`, when the file could not be written.
    bool storeValue(const QString &key, const QByteArray &value, QString *error = nullptr);
    std::optional<QByteArray> retrieveValue(const QString &key);
    bool removeValue(const QString &key, QString *error = nullptr);

    void store(const QString &key, const QByteArray &value, Stored done) override;
    void retrieve(const QString &key, Retrieved done) override;
    void remove(const QString &key, Stored done) override;

private:
    using Sessions = QHash<QString, QByteArray>;

    bool directoryIsSafe(QString *error) const;
    Sessions readSessions() const;
    bool writeSessions(const Sessions &sessions, QString *error);

    QString m_directoryPath;
    QString m_filePath;
    QMutex m_lock;
};

} // namespace tomekeeper
