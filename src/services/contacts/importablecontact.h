#pragma once

#include <QString>

#include <optional>

namespace tomekeeper {

// An address-book contact as the import offers it: a usable name and the text that tells the person apart.
struct ImportableContact {
    QString id;
    QString name; // never empty, already trimmed
    std::optional<QString> contactInfo;

    bool operator==(const ImportableContact &) const = default;
};

} // namespace tomekeeper
