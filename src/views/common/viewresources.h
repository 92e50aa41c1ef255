#pragma once

namespace tomekeeper {

// The symbols and pictures the screens draw are compiled into the views library; a static library's
// resources are registered only when asked for.
class ViewResources {
public:
    ViewResources() = delete;
    static void ensureLoaded();
};

} // namespace tomekeeper
