#pragma once

namespace tomekeeper {

class CloudSession;
class CoverImageCache;
class ModelContext;
class Preferences;
class ReminderService;
class SharedLoanStore;
class ToolbarScrollState;
class UpdateChecker;

// What every screen of the window is given: the library's context, the settings, the three shared
// objects, the due-date reminders, the window's scroll state and the cover cache. Screens keep a copy; all of it
// outlives them.
struct ViewEnvironment {
    ModelContext &context;
    Preferences &preferences;
    CloudSession &cloudSession;
    SharedLoanStore &sharedLoanStore;
    UpdateChecker &updateChecker;
    ReminderService &reminders;
    ToolbarScrollState &scrollState;
    CoverImageCache &covers;
};

} // namespace tomekeeper
