#pragma once

#include <QString>

class QWidget;

namespace tomekeeper {

// The open and save panels, window-modal over the opener and wide enough for their name, size, type and
// date columns. Each answers the chosen path, or an empty text when the user cancels.
class FilePanels {
public:
    FilePanels() = delete;

    static constexpr int minimumWidth = 820;
    static constexpr int minimumHeight = 500;

    // `folder` is where the panel starts; the toolkit falls back to its own choice when it does not exist.
    static QString open(QWidget *parent, const QString &title, const QString &filter, const QString &folder = {});
    static QString save(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter);
};

} // namespace tomekeeper
