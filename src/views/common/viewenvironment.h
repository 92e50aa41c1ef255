#pragma once

#include <memory>

namespace tomekeeper {

class CloudSession;
class CoverImageCache;
class LendingActions;
class ModelContext;
class Preferences;
class ReminderService;
class SharedLoanStore;
class TextRecognizer;
class ToolbarScrollState;
class UpdateChecker;

// What every screen of the window is given: the library's context, the settings, the three shared
// objects, the due-date reminders, the lending actions, the window's scroll state, the cover cache and the
// shelf-photo text recognizer. The application builds it (tests build their own) and hands it to the window.
// Screens keep a copy; all of it outlives them (the recognizer is shared, because a reading started by a
// screen may outlast it).
struct ViewEnvironment {
    ModelContext &context;
    Preferences &preferences;
    CloudSession &cloudSession;
    SharedLoanStore &sharedLoanStore;
    UpdateChecker &updateChecker;
    ReminderService &reminders;
    LendingActions &lending;
    ToolbarScrollState &scrollState;
    CoverImageCache &covers;
    std::shared_ptr<const TextRecognizer> textRecognizer;
};

} // namespace tomekeeper
