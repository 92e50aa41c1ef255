#pragma once

#include <QString>

namespace tomekeeper {

// What the cloud profile screen says about the settings, and the library name it suggests.
class ProfileRules {
public:
    ProfileRules() = delete;

    // The first word of the trimmed name with "'s Library"; empty for a blank name.
    static QString suggestedLibraryName(const QString &name);
    // The caption under the library name field.
    static QString startsAsText(const QString &suggestion);
    // How reminder e-mails name the library and sign off.
    static QString howThisIsUsedText(const QString &libraryName, const QString &name);
    // The caption under the appearance buttons.
    static QString appearanceHelp(const QString &style);
};

} // namespace tomekeeper
