#pragma once

#include <QString>
#include <QUrl>

namespace tomekeeper {

// An update on offer: its version text and the address of its ZIP archive.
struct UpdateAsset {
    QString version;
    QUrl downloadURL;
};

} // namespace tomekeeper
