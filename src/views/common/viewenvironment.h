#pragma once

namespace tomekeeper {

class CloudSession;
class CoverImageCache;
class ModelContext;
class Preferences;
class SharedLoanStore;
class ToolbarScrollState;
class UpdateChecker;

// What every screen of the window is given: the library's context, the settings, the three shared
// objects, the window's scroll state and the cover cache. Screens keep a copy; all of it outlives them.
struct ViewEnvironment {
    ModelContext &context;
    Preferences &preferences;
    CloudSession &cloudSession;
    SharedLoanStore &sharedLoanStore;
    UpdateChecker &updateChecker;
    ToolbarScrollState &scrollState;
    CoverImageCache &covers;
};

} // namespace tomekeeper
