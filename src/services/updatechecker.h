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

    const std::optional<Prompt> &prompt() const { return m_prompt; }
    bool installing() const { return m_installing; }

signals:
    void promptChanged();
    void installingChanged();

private:
    std::optional<Prompt> m_prompt;
    bool m_installing = false;
};

} // namespace tomekeeper
