#pragma once

#include "services/cloud/cloudsyncstate.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace tomekeeper {

class CloudSession;

// What the sync status shows for each state: the icon (a symbol with its tint, or the spinner), the title
// and the detail line.
class CloudSyncStatusRules {
public:
    enum class Tint { Secondary, Amber, Emerald, Red };

    struct Presentation {
        bool spinner = false;
        QString symbol;
        Tint tint = Tint::Secondary;
        QString title;
        QString detail;

        // The one text a screen reader reads for the whole status.
        QString accessibleText() const { return title + QStringLiteral(". ") + detail; }
    };

    static Presentation presentation(const CloudSyncState &state, const std::optional<QDateTime> &lastSuccessfulSync,
                                     const std::optional<QString> &accountEmail, const QLocale &locale = QLocale());
    static Presentation presentation(const CloudSession &session, const QLocale &locale = QLocale());
};

} // namespace tomekeeper
