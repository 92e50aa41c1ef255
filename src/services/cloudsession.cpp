#include "services/cloudsession.h"

namespace tomekeeper {

CloudSession::CloudSession(QObject *parent)
    : QObject(parent)
{
}

void CloudSession::restoreSession(ModelContext &) {}

} // namespace tomekeeper
