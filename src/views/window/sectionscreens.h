#pragma once

#include "views/common/viewenvironment.h"
#include "views/window/sidebaritem.h"

#include <functional>

class QWidget;

namespace tomekeeper {

// The screen each section shows in the detail column, created anew whenever the section is chosen. A
// screen is a widget given the environment; its window title is the title the top bar shows and the
// actions added to it are the top bar's items. Sections whose screens are still to come show a neutral
// empty-state card with the section's name.
class SectionScreens {
public:
    SectionScreens() = delete;

    struct Actions {
        // Switches the window to My Profile (kept by Lent Out and Borrowed by Me).
        std::function<void()> openProfile;
    };

    // The screens of this build's edition.
    static QWidget *make(SidebarItem item, const ViewEnvironment &environment, const Actions &actions);
    // The screens of the given edition, so one build can show either.
    static QWidget *make(SidebarItem item, const ViewEnvironment &environment, const Actions &actions,
                         bool cloudEdition);
    // Sync Everything of the cloud profile screen: the personal library, then the libraries of the people
    // still listed (read once the personal run has ended), then the shared loans, each after the one before.
    static void syncEverything(CloudSession &session, SharedLoanStore &store, ModelContext &context);
    // The card a section shows until its screen exists; its object name is the section's key + "Placeholder".
    static QWidget *placeholder(SidebarItem item, const ViewEnvironment &environment);
};

} // namespace tomekeeper
