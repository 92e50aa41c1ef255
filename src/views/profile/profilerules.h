#pragma once

#include <QString>

#include <span>

namespace tomekeeper {

// What the cloud profile screen says about the settings, and the library name it suggests.
class ProfileRules {
public:
    ProfileRules() = delete;

    // One row of the "Write emails using" picker: the stored value, the row's title and its explanation.
    struct EmailMethod {
        const char *value;
        const char *row;
        const char *explanation;
    };
    // In picker order, the default mail app first.
    static std::span<const EmailMethod> emailMethods();
    // The explanation under the picker for the stored value.
    static QString emailMethodExplanation(const QString &stored);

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
