#pragma once

#include <QHashFunctions>
#include <QRectF>
#include <QString>
#include <QUuid>

namespace tomekeeper {

// One line of text as the recognizer read it in one pass.
struct RecognizedFragment {
    QUuid id = QUuid::createUuid();
    QString text; // as delivered, untrimmed
    // Normalised to the image as the pass saw it: 0 to 1 on each axis, origin at the lower left, y upwards.
    QRectF boundingBox;

    // Exact, unlike QRectF's own comparison, so that equal fragments hash alike.
    friend bool operator==(const RecognizedFragment &a, const RecognizedFragment &b)
    {
        const QRectF &p = a.boundingBox;
        const QRectF &q = b.boundingBox;
        return a.id == b.id && a.text == b.text && p.x() == q.x() && p.y() == q.y() && p.width() == q.width() &&
               p.height() == q.height();
    }
};

inline size_t qHash(const RecognizedFragment &fragment, size_t seed = 0)
{
    const QRectF &box = fragment.boundingBox;
    return qHashMulti(seed, fragment.id, fragment.text, box.x(), box.y(), box.width(), box.height());
}

} // namespace tomekeeper
