#include "views/common/appart.h"

#include "views/common/viewresources.h"

namespace tomekeeper {

const std::optional<QPixmap> &AppArt::woodcut()
{
    // Thread-safe first use; every later caller gets the same answer.
    static const std::optional<QPixmap> picture = []() -> std::optional<QPixmap> {
        ViewResources::ensureLoaded();
        QPixmap loaded(QString::fromLatin1(woodcutPath));
        if (loaded.isNull())
            return std::nullopt;
        return loaded;
    }();
    return picture;
}

} // namespace tomekeeper
