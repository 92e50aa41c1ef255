#pragma once

#include <QString>

class QWidget;

namespace tomekeeper {

struct ViewEnvironment;

// What a lending screen is given by the shared loans: fresh loans while it shows, the sync status and
// Refresh at the head of its toolbar, and the store's sentences in alerts titled after the screen. All of
// it belongs to the screen.
struct SharedLoanScreen {
    static void attach(QWidget &screen, const ViewEnvironment &environment, const QString &title);
};

} // namespace tomekeeper
