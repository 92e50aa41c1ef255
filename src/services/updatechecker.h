#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tomekeeper {

class CloudSession;

// Tells the window when an update is ready. This edition has no update source, so no check ever
// produces a prompt.
class UpdateChecker : public QObject {
    Q_OBJECT

public:
    struct Prompt {
        enum class Kind { UpdateAvailable, Information };
        QUuid id;
        Kind kind = Kind::Information;
        QString title;
        QString message;
    };

    explicit UpdateChecker(QObject *parent = nullptr);

    // While present the window shows it as an alert; closing the alert clears it.
    const std::optional<Prompt> &prompt() const { return m_prompt; }
    void setPrompt(std::optional<Prompt> prompt);
    bool installing() const { return m_installing; }

    // Checks for an update when signed in and due. It ends at once while signed out; signed in, this
    // edition has no update source, so it ends without a prompt either way.
    void checkIfDue(CloudSession &session);
    // Installs the pending update; without one, as always in this edition, it does nothing.
    void installUpdate();

    void setInstallingForTesting(bool installing) { setInstalling(installing); }

signals:
    void promptChanged();
    void installingChanged();

private:
    void setInstalling(bool installing);

    std::optional<Prompt> m_prompt;
    bool m_installing = false;
};

} // namespace tomekeeper
