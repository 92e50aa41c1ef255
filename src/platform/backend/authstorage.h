#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tomekeeper {

// Where the backend client keeps its sign-in session: bytes by text key. Answers may come later (a
// keychain answers over D-Bus), always on the caller's thread.
class AuthStorage {
public:
    using Stored = std::function<void(bool succeeded)>;
    using Retrieved = std::function<void(const std::optional<QByteArray> &value)>;

    virtual ~AuthStorage() = default;

    virtual void store(const QString &key, const QByteArray &value, Stored done) = 0;
    virtual void retrieve(const QString &key, Retrieved done) = 0;
    virtual void remove(const QString &key, Stored done) = 0;
};

} // namespace tomekeeper
