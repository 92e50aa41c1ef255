/*
 * Opens a library file and builds a ContentView over it together with the services that view
 * needs. open() makes the container and passes it to the private constructor, which builds the
 * services and gathers them into the ViewEnvironment handed to the window. The window and the
 * lending actions work on the container's one main context, so they see the same objects. The
 * caller's Preferences object is passed in by reference.
 */
#pragma once

// The application's window over a library file, with the shared objects the application would hand it, for
// the benches that time what a user sees of it.

#include "models/libraryschema.h"
#include "platform/desktop/preferences.h"
#include "platform/notifications/inmemorynotificationcenter.h"
#include "platform/recognition/tesseracttextrecognizer.h"
#include "services/cloud/cloudsession.h"
#include "services/cloud/sharedloanstore.h"
#include "services/lending/lendingactions.h"
#include "services/lending/reminderservice.h"
#include "services/updates/updatechecker.h"
#include "store/modelcontainer.h"
#include "views/common/coverimagecache.h"
#include "views/common/toolbarscrollstate.h"
#include "views/common/viewenvironment.h"
#include "views/window/contentview.h"

#include <memory>

namespace tomekeeper::bench {

class BenchWindow {
public:
    // Absent when the library does not open.
    static std::unique_ptr<BenchWindow> open(const QString &path, Preferences &preferences)
    {
        StoreError error;
        auto container = ModelContainer::open(path, LibrarySchema::schema(), &error);
        if (!container)
            return nullptr;
        container->mainContext().setAutosaveDelay(0);
        // The constructor is private, which std::make_unique cannot reach, so the object is
        // created with new here.
        return std::unique_ptr<BenchWindow>(new BenchWindow(std::move(container), preferences));
    }

    ContentView &window() { return m_window; }

private:
    BenchWindow(std::unique_ptr<ModelContainer> container, Preferences &preferences)
        : m_container(std::move(container))
        , m_reminders(m_center)
        , m_sharedLoans(m_session)
        , m_lending(m_container->mainContext(), m_reminders)
        , m_window(ViewEnvironment{m_container->mainContext(), preferences, m_session, m_sharedLoans, m_updates,
                                   m_reminders, m_lending, m_scrollState, m_covers,
                                   std::make_shared<TesseractTextRecognizer>()})
    {
    }

    // The order of the members matters: they are built from top to bottom and destroyed from
    // bottom to top. The container comes first because the lending actions and the window take its
    // main context, and the window comes last so that it is gone before anything it was given.
    std::unique_ptr<ModelContainer> m_container;
    InMemoryNotificationCenter m_center;
    ReminderService m_reminders;
    CloudSession m_session;
    SharedLoanStore m_sharedLoans;
    UpdateChecker m_updates;
    LendingActions m_lending;
    ToolbarScrollState m_scrollState;
    CoverImageCache m_covers;
    ContentView m_window;
};

} // namespace tomekeeper::bench
