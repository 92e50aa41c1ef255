#include "services/imports/coverimagefile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace tomekeeper {

QString CoverImageFile::message(Error error)
{
    switch (error) {
    case Error::Unreadable:
        return QStringLiteral("Quillory couldn't read that image.");
    case Error::TooLarge:
        return QStringLiteral("Choose an image smaller than 12 MB.");
    case Error::NotAnImage:
        return QStringLiteral("That file isn't a usable image.");
    }
    return {};
}

std::variant<QByteArray, CoverImageFile::Error> CoverImageFile::read(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return Error::Unreadable;
    if (info.size() > maximumBytes)
        return Error::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::Unreadable;
    // Read one byte past the limit, so a file that grew since it was looked at is still refused.
    const QByteArray bytes = file.read(maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return Error::Unreadable;
    if (bytes.size() > maximumBytes)
        return Error::TooLarge;
    if (!isUsableImage(bytes))
        return Error::NotAnImage;
    return bytes;
}

bool CoverImageFile::isUsableImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maximumPixels)
        return false;
    // Scale on decode: only proves the bytes decode, without holding a full-size picture.
    const QSize probe = size.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    reader.setScaledSize(probe);
    return !reader.read().isNull();
}

} // namespace tomekeeper
