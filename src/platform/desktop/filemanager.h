#pragma once

#include <QString>

namespace tomekeeper {

// Shows a file or folder in the desktop's file manager.
class FileManager {
public:
    // Asks the file manager over D-Bus to show the item selected; where none answers, opens the folder
    // that holds it. False when neither worked.
    static bool reveal(const QString &path);
};

} // namespace tomekeeper
