#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct zip;

namespace tomekeeper {

// Caps against archive bombs.
struct ZipArchiveLimits {
    qint64 maxEntrySize = qint64(512) << 20; // bytes one entry may inflate to
    qint64 maxTotalSize = qint64(4) << 30;   // bytes extractAll may write in all
    qint64 maxEntries = 100000;
};

// Read-only access to a ZIP archive (Word and Excel packages, update archives). Sizes are counted as the
// bytes inflate, so an archive that lies about its sizes stops at the caps all the same; the sizes its
// headers declare only refuse an archive early. One thread at a time.
class ZipArchive {
public:
    enum class Error {
        None,
        NotAnArchive,
        NoSuchEntry,
        Damaged,
        TooLarge,
        TooManyEntries,
        UnsafePath,
        CannotWrite,
    };
    static QString message(Error error);

    using Limits = ZipArchiveLimits;

    static constexpr qsizetype chunkSize = 16384;

    static std::unique_ptr<ZipArchive> open(const QString &path, Error *error = nullptr, const Limits &limits = {});
    static std::unique_ptr<ZipArchive> openData(QByteArray data, Error *error = nullptr, const Limits &limits = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Entry paths in the order of the archive's directory, as UTF-8 text.
    const QStringList &entryNames() const { return m_names; }
    bool contains(const QString &name) const { return m_indexes.contains(name); }

    // Hands the entry's bytes, checked against its CRC, to the consumer in chunks of at most chunkSize.
    // The consumer returns false to stop early, which is no error.
    Error extract(const QString &name, const std::function<bool(QByteArrayView)> &consumer) const;
    // Appends the whole entry to bytes; on failure bytes keeps what was read before it.
    Error read(const QString &name, QByteArray &bytes) const;

    // Writes every entry below folder, which must exist. Nothing is written when an entry's path would
    // leave the folder, or names a link, or when the declared sizes pass the caps; links are never created,
    // and existing links are not followed.
    Error extractAll(const QString &folder) const;

private:
    ZipArchive(zip *archive, QByteArray data, const Limits &limits);
    static std::unique_ptr<ZipArchive> adopt(zip *archive, QByteArray data, const Limits &limits, Error *error);
    Error extractIndex(quint64 index, const std::function<bool(QByteArrayView)> &consumer, qint64 cap) const;

    zip *m_archive;
    QByteArray m_data; // the bytes of an archive opened from memory, alive as long as it is
    Limits m_limits;
    QStringList m_names;
    QHash<QString, quint64> m_indexes;
};

} // namespace tomekeeper
