/*
 * Declares a main window that holds four services by reference and owns none, so they have to
 * outlive it.
 */
#pragma once

#include <QMainWindow>

namespace tomekeeper {

class CloudSession;
class ModelContext;
class SharedLoanStore;
class UpdateChecker;

// The one window of the program.
class ContentView : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{860, 580};
    // Smaller than defaultSize both ways, 700 against 860 and 460 against 580, so the starting
    // size is not raised.
    static constexpr QSize minimumContentSize{700, 460};

    ContentView(ModelContext &context, CloudSession &cloudSession, SharedLoanStore &sharedLoanStore,
                UpdateChecker &updateChecker, QWidget *parent = nullptr);

private:
    ModelContext &m_context;
    CloudSession &m_cloudSession;
    SharedLoanStore &m_sharedLoanStore;
    UpdateChecker &m_updateChecker;
};

} // namespace tomekeeper
