/*
 * Keeps key-to-bytes sessions as one JSON object in one file, with each value in Base64. Every
 * change reads the whole file into a hash, alters it, and writes the whole hash to a temporary
 * file that then replaces the old one. The folder is checked on each read and again before each
 * write. The callback methods wrap the direct ones and answer before they return. One mutex covers
 * each read or read-change-write, so changes made from several threads do not lose each other's
 * keys.
 */
#include "platform/backend/authsessionfilestorage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tomekeeper {

namespace {

// Reads errno when called, so it has to run right after the failing system call, before a close or
// unlink can change the value.
QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// Creates the folder and any missing parents, each new one 0700.
bool makeDirectory(const QString &path, QString *error)
{
    // The path is made absolute and its dot segments are resolved first, because the loop below
    // rebuilds it from the root piece by piece.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QString built;
    // For /a/b/c this tries /a, then /a/b, then /a/b/c. A piece that exists already gives EEXIST
    // and is passed over with its mode unchanged, which is why writeSessions still checks the
    // folder afterwards.
    for (const QString &piece : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/') + piece;
        const QByteArray native = QFile::encodeName(built);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = systemError(QStringLiteral("The folder “%1” could not be created").arg(built));
            return false;
        }
    }
    return true;
}

} // namespace

AuthSessionFileStorage::AuthSessionFileStorage(const QString &directoryPath, const QString &fileName)
    : m_directoryPath(directoryPath)
    , m_filePath(QDir(directoryPath).filePath(fileName))
{
}

// Tests the folder's type, owner and write bits. Mode 0755 passes and 0775 fails on the group
// write bit; read bits for others are accepted, since the file itself is created 0600.
bool AuthSessionFileStorage::directoryIsSafe(QString *error) const
{
    struct stat status {};
    const QByteArray native = QFile::encodeName(m_directoryPath);
    // lstat reports on a symbolic link itself and not on its target, so a link standing in for the
    // folder fails the directory test below.
    if (::lstat(native.constData(), &status) != 0) {
        if (error)
            *error = systemError(QStringLiteral("The folder “%1” could not be read").arg(m_directoryPath));
        return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH))) {
        if (error)
            *error = QStringLiteral("The folder “%1” is not private to this user, so no session is kept in it.")
                         .arg(m_directoryPath);
        return false;
    }
    return true;
}

// Has no way to report a failure: a refused folder, a missing file and text that is not a JSON
// object all read as no sessions.
AuthSessionFileStorage::Sessions AuthSessionFileStorage::readSessions() const
{
    Sessions sessions;
    if (!directoryIsSafe(nullptr))
        return sessions;
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return sessions;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value that is not a string discards the whole result, so callers get all the entries
        // or none.
        if (!it->isString())
            return {};
        // Without the abort option, Qt skips characters that are not Base64 and would return
        // altered bytes as if they were the stored value.
        auto decoded =
            QByteArray::fromBase64Encoding(it->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        sessions.insert(it.key(), *decoded);
    }
    return sessions;
}

// Replaces the stored set with exactly the given one. The caller must hold the lock and pass every
// key that is to survive.
bool AuthSessionFileStorage::writeSessions(const Sessions &sessions, QString *error)
{
    if (!makeDirectory(m_directoryPath, error) || !directoryIsSafe(error))
        return false;

    // JSON strings hold text and not raw bytes, hence Base64: the three bytes "abc" are written as
    // "YWJj".
    QJsonObject object;
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        object.insert(it.key(), QString::fromLatin1(it->toBase64()));
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);

    // The temporary file is private from the moment it exists, then moved over the old one.
    const QString temporary =
        m_filePath + QStringLiteral(".%1.tmp").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    // O_EXCL makes the call fail if the name is taken, so the bytes go only into a file created
    // here. The name sits beside the final one, which keeps the later rename within one folder.
    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = systemError(QStringLiteral("The session file could not be created"));
        return false;
    }
    qsizetype written = 0;
    // write may take fewer bytes than asked. With 100 bytes and a first result of 60, the next
    // round writes the remaining 40 from offset 60; an interrupted call is simply repeated.
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            break;
        written += result;
    }
    // The data is flushed to disk before the rename, so that after a crash the final name does not
    // stand for content that was never written.
    const bool complete = written == bytes.size() && ::fsync(fd) == 0;
    if (error && !complete)
        *error = systemError(QStringLiteral("The session file could not be written"));
    ::close(fd);
    // rename swaps the file in one step, so a reader opens either the old content or the new. An
    // incomplete file never gets that far, and its error text, set above, is kept.
    if (!complete || ::rename(nativeTemporary.constData(), QFile::encodeName(m_filePath).constData()) != 0) {
        if (complete && error)
            *error = systemError(QStringLiteral("The session file could not be replaced"));
        ::unlink(nativeTemporary.constData());
        return false;
    }
    return true;
}

bool AuthSessionFileStorage::storeValue(const QString &key, const QByteArray &value, QString *error)
{
    // The lock spans both the read and the write; otherwise two threads could start from the same
    // old set and the later write would drop the other's key. QMutex is not recursive, so the
    // locked methods must not call each other.
    QMutexLocker locker(&m_lock);
    Sessions sessions = readSessions();
    sessions.insert(key, value);
    return writeSessions(sessions, error);
}

std::optional<QByteArray> AuthSessionFileStorage::retrieveValue(const QString &key)
{
    QMutexLocker locker(&m_lock);
    const Sessions sessions = readSessions();
    const auto found = sessions.constFind(key);
    if (found == sessions.cend())
        return std::nullopt;
    return *found;
}

bool AuthSessionFileStorage::removeValue(const QString &key, QString *error)
{
    QMutexLocker locker(&m_lock);
    Sessions sessions = readSessions();
    sessions.remove(key);
    // While other keys remain, the file is rewritten without this one. When none remain the file
    // is deleted, and readSessions treats a missing file as an empty set.
    if (!sessions.isEmpty())
        return writeSessions(sessions, error);
    QFile::remove(m_filePath);
    return true;
}

// Does the disk work on the calling thread and calls done before returning. The lock is released
// by then, so done may use this store again.
void AuthSessionFileStorage::store(const QString &key, const QByteArray &value, Stored done)
{
    const bool stored = storeValue(key, value);
    if (done)
        done(stored);
}

void AuthSessionFileStorage::retrieve(const QString &key, Retrieved done)
{
    const std::optional<QByteArray> value = retrieveValue(key);
    if (done)
        done(value);
}

void AuthSessionFileStorage::remove(const QString &key, Stored done)
{
    const bool removed = removeValue(key);
    if (done)
        done(removed);
}

} // namespace tomekeeper
