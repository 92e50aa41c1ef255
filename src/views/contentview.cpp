/*
 * Sets up the bare main window: it keeps references to the services it is given, then applies its
 * object name, title, smallest size and starting size.
 */
#include "views/contentview.h"

namespace tomekeeper {

ContentView::ContentView(ModelContext &context, CloudSession &cloudSession, SharedLoanStore &sharedLoanStore,
                         UpdateChecker &updateChecker, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_cloudSession(cloudSession)
    , m_sharedLoanStore(sharedLoanStore)
    , m_updateChecker(updateChecker)
{
    setObjectName(QStringLiteral("contentView"));
    setWindowTitle(QStringLiteral("Quillory"));
    setMinimumSize(minimumContentSize);
    resize(defaultSize);
}

} // namespace tomekeeper
