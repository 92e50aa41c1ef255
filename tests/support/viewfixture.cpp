/*
 * Builds the objects a widget test shares and bundles them into a ViewEnvironment. The container
 * has to be open before the lending actions are made, since those take its main context, so they
 * are created last in the constructor.
 */
#include "support/viewfixture.h"

#include "models/libraryschema.h"

#include <QStandardPaths>

namespace tomekeeper {

ViewFixture::ViewFixture()
{
    QStandardPaths::setTestModeEnabled(true);
    m_container = ModelContainer::openInMemory(LibrarySchema::schema());
    m_container->mainContext().setAutosaveDelay(0);
    m_preferences = Preferences::inFile(settingsPath());
    m_lending = std::make_unique<LendingActions>(context(), m_reminders);
}

ViewEnvironment ViewFixture::environment(CloudSession &session, SharedLoanStore &sharedLoans)
{
    return ViewEnvironment{context(),   preferences(), session,       sharedLoans, m_updateChecker,
                           m_reminders, *m_lending,    m_scrollState, m_covers,    m_textRecognizer};
}

} // namespace tomekeeper
