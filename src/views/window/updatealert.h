#pragma once

#include "services/updates/updatechecker.h"

#include <QMessageBox>
#include <QString>

#include <vector>

namespace tomekeeper {

// The alert that shows an update checker's prompt: its title and message as given, with "OK" for
// information, or "Update & Relaunch" and "Later" when an update is ready.
class UpdateAlert {
public:
    UpdateAlert() = delete;

    struct Button {
        QString text;
        QMessageBox::ButtonRole role;
        bool isDefault;
        // Whether choosing it starts the installation.
        bool installs;
    };
    static std::vector<Button> buttons(UpdateChecker::Prompt::Kind kind);

    // A window-modal alert over the parent. It clears the checker's prompt when it closes, whichever
    // button closed it, and starts the installation for "Update & Relaunch".
    static QMessageBox *open(const UpdateChecker::Prompt &prompt, UpdateChecker &checker, QWidget *parent);
};

} // namespace tomekeeper
