#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace tomekeeper {

// Small pictures drawn at test time, so image tests need no fixture files.
class TestImages {
public:
    TestImages() = delete;

    // The image written in a format, optionally with an EXIF turn.
    static QByteArray encoded(const QImage &image, const char *format,
                              QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone);
    // Left half red, right half blue, so a turn or a crop can be read back.
    static QImage halves(QSize size);
    // Red stripes three pixels wide under noise in the alpha channel: nothing to read, and the engine takes
    // ten seconds and more over it when nothing stops it.
    static QImage stripesAndNoise(QSize size);
};

} // namespace tomekeeper
