#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

namespace tomekeeper {

// Reads an image file chosen as a book's cover. The file is checked for size before it is read, and
// for being an image of sensible dimensions before it is accepted; the bytes are kept as they are.
class CoverImageFile {
public:
    static constexpr qint64 maximumBytes = 12 * 1024 * 1024;
    // Larger pictures are refused rather than decoded: a cover never needs them, and decoding one
    // could take gigabytes.
    static constexpr qint64 maximumPixels = 100'000'000;

    enum class Error { Unreadable, TooLarge, NotAnImage };
    static QString message(Error error);

    static std::variant<QByteArray, Error> read(const QString &path);
    // Whether the bytes hold an image that can be decoded within the pixel limit.
    static bool isUsableImage(const QByteArray &bytes);
};

} // namespace tomekeeper
