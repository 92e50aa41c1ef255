#include "services/updatechecker.h"

namespace tomekeeper {

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent)
{
}

} // namespace tomekeeper
