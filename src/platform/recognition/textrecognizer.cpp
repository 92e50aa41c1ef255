/*
 * Holds what does not depend on an engine: the wording of an error and the turning of a bitmap.
 * Both functions work from their arguments alone, with no shared state.
 */
#include "platform/recognition/textrecognizer.h"

#include <QTransform>

namespace tomekeeper {

QString TextRecognizer::message(Error error)
{
    switch (error) {
    case Error::None:
        return {};
    case Error::LanguageDataMissing:
        return QStringLiteral("The English language data for text recognition was not found.");
    case Error::EngineFailed:
        return QStringLiteral("The text recognition engine could not be started.");
    case Error::NoImage:
        return QStringLiteral("The image has no pixels.");
    case Error::RecognitionFailed:
        return QStringLiteral("The text recognition engine could not read the image.");
    }
    return {};
}

QImage TextRecognizer::turned(const QImage &bitmap, Orientation orientation)
{
    // QTransform turns clockwise on screen, where y grows downwards.
    switch (orientation) {
    case Orientation::Up:
        // Shares the pixels with the caller's image; QImage copies them only when one is written
        // to.
        return bitmap;
    case Orientation::Right:
        // Width and height swap: 2000 by 1500 becomes 1500 by 2000, the frame observations are
        // normalised to.
        return bitmap.transformed(QTransform().rotate(90));
    case Orientation::Down:
        return bitmap.transformed(QTransform().rotate(180));
    case Orientation::Left:
        return bitmap.transformed(QTransform().rotate(270));
    }
    // Reached only by a number outside the enum, such as a cast 2; the bitmap stays unturned.
    return bitmap;
}

} // namespace tomekeeper
