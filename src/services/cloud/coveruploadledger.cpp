/*
 * Keeps one account's cover hashes in memory between the load in the constructor and an explicit
 * save(). A caller hashes the cover bytes, asks isUploaded() whether they can be skipped, and
 * calls record() after a successful upload. Hashes recorded since the last save() are lost if it
 * is not called again.
 */
#include "services/cloud/coveruploadledger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tomekeeper {

namespace {

// A ledger is a few hundred kilobytes; anything far larger is not ours.
constexpr qint64 maximumFileBytes = qint64(64) << 20;

} // namespace

CoverUploadLedger::CoverUploadLedger(const QString &folder, const QUuid &userID)
    : m_path(QDir(folder).filePath(userID.toString(QUuid::WithoutBraces) + QStringLiteral(".json")))
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumFileBytes)
        return;
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QUuid book = QUuid::fromString(it.key());
        const QByteArray hash = QByteArray::fromHex(it.value().toString().toLatin1());
        // A SHA-256 is 32 bytes, stored as 64 hex digits; an entry of another length or with an
        // unreadable id is dropped, so that cover counts as not uploaded.
        if (!book.isNull() && hash.size() == 32)
            m_hashes.insert(book, hash);
    }
}

QByteArray CoverUploadLedger::hash(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

bool CoverUploadLedger::isUploaded(const QUuid &bookID, const QByteArray &hash) const
{
    const auto it = m_hashes.constFind(bookID);
    return it != m_hashes.constEnd() && *it == hash;
}

void CoverUploadLedger::record(const QUuid &bookID, const QByteArray &hash)
{
    // A book seen for the first time gets an empty entry here, which differs from a real hash and
    // so marks the ledger as changed.
    QByteArray &stored = m_hashes[bookID];
    if (stored == hash)
        return;
    stored = hash;
    m_changed = true;
}

bool CoverUploadLedger::save()
{
    if (!m_changed)
        return true;
    QJsonObject stored;
    for (auto it = m_hashes.constBegin(); it != m_hashes.constEnd(); ++it)
        stored.insert(it.key().toString(QUuid::WithoutBraces), QString::fromLatin1(it.value().toHex()));
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // QSaveFile replaces the old file only in commit(), so a failed write leaves the earlier
    // ledger intact and m_changed set for another try.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(stored).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        return false;
    m_changed = false;
    return true;
}

} // namespace tomekeeper
