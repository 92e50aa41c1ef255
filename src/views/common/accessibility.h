#pragma once

namespace tomekeeper {

// Our accessible interfaces where the toolkit's own fall short: combo boxes named by their label rather than
// by the chosen entry (which they give as their value, their text and their list's selected item), and item
// views whose rows carry painted buttons (AccessibleRows).
class Accessibility {
public:
    Accessibility() = delete;

    // Installs the factory once; later calls do nothing.
    static void install();
};

} // namespace tomekeeper
