/*
 * Equips a screen in one call with three helpers that work independently of each other, sharing
 * the session, store and context taken from the environment.
 */
#include "views/common/sharedloanscreen.h"

#include "views/common/sharedloanalert.h"
#include "views/common/sharedloanrefreshloop.h"
#include "views/common/sharedloantoolbargroup.h"
#include "views/common/viewenvironment.h"

namespace tomekeeper {

void SharedLoanScreen::attach(QWidget &screen, const ViewEnvironment &environment, const QString &title)
{
    // The pointer is dropped on purpose: the screen becomes the QObject parent and deletes the
    // helper.
    new SharedLoanRefreshLoop(screen, environment.cloudSession, environment.sharedLoanStore, environment.context);
    new SharedLoanToolbarGroup(screen, environment.cloudSession, environment.sharedLoanStore, environment.context);
    new SharedLoanAlert(screen, environment.sharedLoanStore, title);
}

} // namespace tomekeeper
