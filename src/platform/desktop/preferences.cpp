/*
 * Wraps one QSettings store so that changes made through this class are announced. setValue() and
 * remove() touch the store only for a real change and then emit changed() with the key; the typed
 * getters read through value() and fall back when nothing usable is stored. Reading a default does
 * not write it, but myLibraryID() stores the identifier it draws.
 */
#include "platform/desktop/preferences.h"

namespace tomekeeper {

std::unique_ptr<Preferences> Preferences::standard(QObject *parent)
{
    return std::make_unique<Preferences>(
        std::make_unique<QSettings>(QStringLiteral("Quillory"), QStringLiteral("Quillory Hollin Edition")), parent);
}

std::unique_ptr<Preferences> Preferences::inFile(const QString &path, QObject *parent)
{
    return std::make_unique<Preferences>(std::make_unique<QSettings>(path, QSettings::IniFormat), parent);
}

// Takes ownership of settings, which must not be null since the methods use it directly.
Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

Preferences::~Preferences() = default;

bool Preferences::contains(const char *key) const
{
    return m_settings->contains(QLatin1String(key));
}

QVariant Preferences::value(const char *key) const
{
    return m_settings->value(QLatin1String(key));
}

void Preferences::setValue(const char *key, const QVariant &value)
{
    const QString name = QLatin1String(key);
    if (m_settings->contains(name) && m_settings->value(name) == value)
        return;
    m_settings->setValue(name, value);
    // Sent after the store is updated, so a receiver that reads the key gets the new value.
    emit changed(name);
}

void Preferences::remove(const char *key)
{
    const QString name = QLatin1String(key);
    if (!m_settings->contains(name))
        return;
    m_settings->remove(name);
    emit changed(name);
}

void Preferences::sync()
{
    m_settings->sync();
}

QString Preferences::string(const char *key, const QString &fallback) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : fallback;
}

// Tells a key never set, which is absent, from one set to an empty string.
std::optional<QString> Preferences::optionalString(const char *key) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? std::optional<QString>(stored.toString()) : std::nullopt;
}

bool Preferences::boolean(const char *key, bool fallback) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toBool() : fallback;
}

qint64 Preferences::integer(const char *key, qint64 fallback) const
{
    bool ok = false;
    // ok is false both for a missing key and for text that is not a number, so either gives the
    // fallback.
    const qint64 stored = value(key).toLongLong(&ok);
    return ok ? stored : fallback;
}

double Preferences::lastPrivateUpdateCheck() const
{
    bool ok = false;
    const double stored = value(lastPrivateUpdateCheckKey).toDouble(&ok);
    return ok ? stored : 0;
}

QUuid Preferences::myLibraryID()
{
    // A missing or malformed identifier parses as null and is replaced below, which emits
    // changed().
    const QUuid stored = QUuid::fromString(value(myLibraryIDKey).toString());
    if (!stored.isNull())
        return stored;
    const QUuid fresh = QUuid::createUuid();
    setValue(myLibraryIDKey, fresh.toString(QUuid::WithoutBraces).toUpper());
    return fresh;
}

} // namespace tomekeeper
