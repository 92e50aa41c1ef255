#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

// One row of the shelf-photo review: a title read from the photo, as the user edits it. Lives only on screen
// until it is added.
struct BookCandidate {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> author; // as typed, untrimmed; absent while the field is empty
    bool isSelected = false;
    std::optional<QByteArray> coverData;
    std::optional<QString> genre;
    bool alreadyOwned = false; // decided once, on arrival
};

} // namespace tomekeeper
