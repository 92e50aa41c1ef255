#pragma once

#include <QPixmap>

#include <optional>

namespace tomekeeper {

// The bundled picture the walkthrough's first page shows, looked for once per process; absent when the
// resource is missing or unreadable.
class AppArt {
public:
    AppArt() = delete;

    static constexpr const char *woodcutPath = ":/ProfileArt.png";
    static const std::optional<QPixmap> &woodcut();
};

} // namespace tomekeeper
