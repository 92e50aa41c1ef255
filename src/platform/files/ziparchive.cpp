/*
 * Opens a ZIP archive through libzip, from a path or from bytes in memory, and streams its entries
 * to a consumer or unpacks them into a folder. Both ways of opening end in adopt(), which checks
 * the entry count and fills the name list and the name index used by later calls. Reading by name
 * and unpacking both go through extractIndex(), where inflated bytes are counted against a cap.
 * Unpacking runs in two passes: the first judges the entries without touching the disk, the second
 * writes them.
 */
#include "platform/files/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>
#include <optional>

namespace tomekeeper {

namespace {

// Unix file-type bits as kept in an entry's external attributes.
constexpr quint32 unixTypeMask = 0170000;
constexpr quint32 unixRegular = 0100000;
constexpr quint32 unixDirectory = 0040000;

// The path components of an entry that stays inside the folder it is extracted to, or absent.
std::optional<QStringList> safeComponents(const QString &name)
{
    // A backslash is refused because splitting at / would leave it hidden inside one component.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return std::nullopt;
    QStringList components;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        // Refused even where it would stay inside, as in a/../b, while a/./b//c comes out as a, b
        // and c.
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            components.append(part);
    }
    return components;
}

bool isLink(const QString &path)
{
    return QFileInfo(path).isSymLink();
}

// Creates the folders of a path one level at a time, refusing to pass through a link.
bool makeFolders(const QString &base, const QStringList &components)
{
    QString path = base;
    for (const QString &component : components) {
        path += u'/' + component;
        // Tested before exists(), which follows links: a dangling link would look like nothing
        // there, and a link to a folder like the folder itself.
        if (isLink(path))
            return false;
        const QFileInfo info(path);
        if (info.exists()) {
            if (!info.isDir())
                return false;
            continue;
        }
        if (!QDir().mkdir(path))
            return false;
    }
    return true;
}

} // namespace

QString ZipArchive::message(Error error)
{
    switch (error) {
    case Error::None:
        return QString();
    case Error::NotAnArchive:
        return QStringLiteral("The file is not a ZIP archive.");
    case Error::NoSuchEntry:
        return QStringLiteral("The archive does not hold the expected part.");
    case Error::Damaged:
        return QStringLiteral("The archive is damaged.");
    case Error::TooLarge:
        return QStringLiteral("The archive holds more data than can be read.");
    case Error::TooManyEntries:
        return QStringLiteral("The archive holds too many entries.");
    case Error::UnsafePath:
        return QStringLiteral("The archive holds a path outside its folder.");
    case Error::CannotWrite:
        return QStringLiteral("The archive's contents could not be written.");
    }
    return QString();
}

ZipArchive::ZipArchive(zip *archive, QByteArray data, const Limits &limits)
    : m_archive(archive)
    , m_data(std::move(data))
    , m_limits(limits)
{
}

ZipArchive::~ZipArchive()
{
    // Closes without writing anything. The destructor's body runs before the members go, so m_data
    // still backs the archive here.
    zip_discard(m_archive);
}

std::unique_ptr<ZipArchive> ZipArchive::open(const QString &path, Error *error, const Limits &limits)
{
    // libzip takes an empty file for an empty archive; a real one has at least its directory's end record.
    int code = 0;
    // A path that does not exist has size 0 too, so it also ends as NotAnArchive.
    zip *archive =
        QFileInfo(path).size() > 0 ? zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code) : nullptr;
    if (!archive) {
        if (error)
            *error = Error::NotAnArchive;
        return nullptr;
    }
    return adopt(archive, QByteArray(), limits, error);
}

std::unique_ptr<ZipArchive> ZipArchive::openData(QByteArray data, Error *error, const Limits &limits)
{
    // Holds for the early returns below; adopt() replaces it with its own result.
    if (error)
        *error = Error::NotAnArchive;
    if (data.isEmpty())
        return nullptr;
    zip_error_t sourceError;
    zip_error_init(&sourceError);
    // The 0 keeps libzip from freeing the buffer: it reads straight from data's bytes while the
    // archive is open. Moving the QByteArray into the object later leaves those bytes at the same
    // address.
    zip_source_t *source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &sourceError);
    zip_error_fini(&sourceError);
    if (!source)
        return nullptr;
    zip_error_t openError;
    zip_error_init(&openError);
    zip *archive = zip_open_from_source(source, ZIP_RDONLY, &openError);
    zip_error_fini(&openError);
    if (!archive) {
        // zip_open_from_source() takes the source over only on success, so after a failed open it
        // is freed here.
        zip_source_free(source);
        return nullptr;
    }
    return adopt(archive, std::move(data), limits, error);
}

std::unique_ptr<ZipArchive> ZipArchive::adopt(zip *archive, QByteArray data, const Limits &limits, Error *error)
{
    // The object takes ownership first, so the refusal below closes the archive through the
    // destructor.
    std::unique_ptr<ZipArchive> result(new ZipArchive(archive, std::move(data), limits));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0 || count > limits.maxEntries) {
        if (error)
            *error = count < 0 ? Error::NotAnArchive : Error::TooManyEntries;
        return nullptr;
    }
    result->m_names.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name still takes an empty place, because a position in
        // m_names doubles as the entry's libzip index in extractAll().
        const QString text = name ? QString::fromUtf8(name) : QString();
        result->m_names.append(text);
        // Of entries sharing a name, the first is the one found by name.
        if (name && !result->m_indexes.contains(text))
            result->m_indexes.insert(text, quint64(i));
    }
    if (error)
        *error = Error::None;
    return result;
}

// Inflates one entry chunk by chunk, up to cap bytes. A consumer that stops early yields
// Error::None, so a caller whose consumer can fail must remember that itself, as extractAll() does
// with written.
ZipArchive::Error ZipArchive::extractIndex(quint64 index, const std::function<bool(QByteArrayView)> &consumer,
                                           qint64 cap) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > quint64(cap))
        return Error::TooLarge;

    zip_file_t *file = zip_fopen_index(m_archive, index, 0);
    if (!file)
        return Error::Damaged;
    char buffer[chunkSize];
    qint64 total = 0;
    Error result = Error::None;
    for (;;) {
        const zip_int64_t read = zip_fread(file, buffer, sizeof buffer);
        // A CRC mismatch shows up only as a failed read at the end of the data, when the consumer
        // has already been given the bytes.
        if (read < 0) {
            result = Error::Damaged;
            break;
        }
        if (read == 0)
            break;
        total += read;
        // Checked before the consumer sees the chunk, so it never gets more than cap bytes: with a
        // cap of 20000 and full chunks, the first 16384 go through, the second brings total to
        // 32768 and is held back.
        if (total > cap) {
            result = Error::TooLarge;
            break;
        }
        if (!consumer(QByteArrayView(buffer, qsizetype(read))))
            break;
    }
    zip_fclose(file);
    return result;
}

ZipArchive::Error ZipArchive::extract(const QString &name, const std::function<bool(QByteArrayView)> &consumer) const
{
    const auto found = m_indexes.constFind(name);
    if (found == m_indexes.constEnd())
        return Error::NoSuchEntry;
    return extractIndex(*found, consumer, m_limits.maxEntrySize);
}

ZipArchive::Error ZipArchive::read(const QString &name, QByteArray &bytes) const
{
    return extract(name, [&bytes](QByteArrayView chunk) {
        bytes.append(chunk);
        return true;
    });
}

ZipArchive::Error ZipArchive::extractAll(const QString &folder) const
{
    struct Item {
        quint64 index;
        QStringList components;
        bool isFolder;
        bool isExecutable;
    };
    std::vector<Item> items;
    items.reserve(size_t(m_names.size()));
    // Entries may share their compressed bytes, so a small archive can declare far more than the caps allow:
    // such an archive is refused before the first byte is written.
    qint64 declaredTotal = 0;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        const QString &name = m_names[i];
        const auto components = safeComponents(name);
        if (!components)
            return Error::UnsafePath;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_archive, zip_uint64_t(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            if (stat.size > quint64(m_limits.maxEntrySize))
                return Error::TooLarge;
            declaredTotal += qint64(stat.size);
            // With the default caps, eight entries of 512 MiB make exactly 4 GiB and pass; one
            // byte more is refused.
            if (declaredTotal > m_limits.maxTotalSize)
                return Error::TooLarge;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        quint32 mode = 0;
        // The upper 16 bits are taken as a Unix mode only for entries marked as made on Unix.
        // Otherwise mode stays 0, meaning no known type and not executable.
        if (zip_file_get_external_attributes(m_archive, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            mode = attributes >> 16;
        const quint32 type = mode & unixTypeMask;
        // Mode 0100755 gives type 0100000, a regular file; a link's 0120777 gives 0120000 and is
        // refused.
        if (type != 0 && type != unixRegular && type != unixDirectory)
            return Error::UnsafePath; // links and devices
        const bool isFolder = name.endsWith(u'/') || type == unixDirectory;
        // A name such as . leaves nothing to call a file by; as a folder it means the target
        // itself and creates nothing.
        if (components->isEmpty() && !isFolder)
            return Error::UnsafePath;
        items.push_back({quint64(i), *components, isFolder, (mode & 0111) != 0});
    }

    const QString base = QDir(folder).absolutePath();
    if (!QFileInfo(base).isDir())
        return Error::CannotWrite;
    qint64 budget = m_limits.maxTotalSize;
    for (const Item &item : items) {
        if (item.isFolder) {
            if (!makeFolders(base, item.components))
                return isLink(base) ? Error::UnsafePath : Error::CannotWrite;
            continue;
        }
        // An archive need not list its folders, or may list them after their files, so parents are
        // made here too.
        if (!makeFolders(base, item.components.mid(0, item.components.size() - 1)))
            return Error::CannotWrite;
        const QString path = base + u'/' + item.components.join(u'/');
        // Opening for writing would follow a link and truncate the file it points to.
        if (isLink(path) || QFileInfo(path).isDir())
            return Error::UnsafePath;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Error::CannotWrite;
        bool written = true;
        qint64 size = 0;
        // The cap shrinks to what is left of the total budget, so missing or false declared sizes
        // cannot carry the output past maxTotalSize. Files already written stay when a later entry
        // fails.
        const Error error = extractIndex(
            item.index,
            [&](QByteArrayView chunk) {
                size += chunk.size();
                written = out.write(chunk.data(), chunk.size()) == chunk.size();
                return written;
            },
            std::min(m_limits.maxEntrySize, budget));
        if (error != Error::None)
            return error;
        // A failed write only stops the consumer, which is no error to extractIndex(), so it is
        // caught here; flush() brings out failures of bytes still buffered.
        if (!written || !out.flush())
            return Error::CannotWrite;
        budget -= size;
        // Of the recorded mode only the execute bits count, and any one of them gives the owner
        // that right.
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (item.isExecutable)
            permissions |= QFileDevice::ExeOwner;
        out.setPermissions(permissions);
    }
    return Error::None;
}

} // namespace tomekeeper
