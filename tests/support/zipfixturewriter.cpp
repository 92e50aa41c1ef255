/*
 * Collects entries and turns them into a ZIP with libzip, by way of a file in a temporary folder
 * that is gone once bytes() returns. Adding returns the writer itself, so calls can be chained.
 */
#include "support/zipfixturewriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace tomekeeper {

ZipFixtureWriter &ZipFixtureWriter::add(const QString &name, const QByteArray &data, quint32 mode)
{
    m_entries.append({name, data, mode});
    return *this;
}

QByteArray ZipFixtureWriter::bytes() const
{
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fixture.zip"));
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        return {};
    for (const Entry &entry : m_entries) {
        // libzip reads the buffer at zip_close, and m_entries outlives that.
        zip_source_t *source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // ZIP keeps a Unix mode in the upper 16 bits of the external attributes: 0100644 is 0x81A4
        // and is stored as 0x81A40000.
        if (index < 0 ||
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.mode << 16) != 0) {
            // Once added, a source belongs to the archive and goes with zip_discard; only one that
            // was not added has to be freed here.
            if (source && index < 0)
                zip_source_free(source);
            zip_discard(archive);
            return {};
        }
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tomekeeper
