#include "views/common/viewresources.h"

#include <QtGlobal>

#include <mutex>

static void registerViewResources()
{
    // Declared outside our namespace, as the resource compiler names it.
    Q_INIT_RESOURCE(views);
}

namespace tomekeeper {

void ViewResources::ensureLoaded()
{
    static std::once_flag once;
    std::call_once(once, registerViewResources);
}

} // namespace tomekeeper
