#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUuid>

namespace tomekeeper {

// The SHA-256 of each book's cover as last uploaded by this computer, per account, so an unchanged cover
// is not sent again. A hash is recorded only after its upload succeeded; a missing or unreadable file
// just means every cover is sent once more.
class CoverUploadLedger {
public:
    // Kept in `<folder>/<account id>.json`.
    CoverUploadLedger(const QString &folder, const QUuid &userID);

    static QByteArray hash(const QByteArray &bytes);
    bool isUploaded(const QUuid &bookID, const QByteArray &hash) const;
    void record(const QUuid &bookID, const QByteArray &hash);
    // Writes the file when something was recorded since the last write.
    bool save();

private:
    QString m_path;
    QHash<QUuid, QByteArray> m_hashes;
    bool m_changed = false;
};

} // namespace tomekeeper
