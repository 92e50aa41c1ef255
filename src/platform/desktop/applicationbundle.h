#pragma once

#include <QString>

namespace tomekeeper {

// Facts about the running program as installed.
class ApplicationBundle {
public:
    static QString version();
    // True when the executable runs from an install prefix, never from the build tree. Reminders and
    // other system notifications are posted only then, so tests and development builds post none.
    static bool runsFromApplicationBundle();
    // The user's data folder, under which the library and its backups live (~/.local/share on Linux).
    static QString applicationSupportDirectory();
};

} // namespace tomekeeper
