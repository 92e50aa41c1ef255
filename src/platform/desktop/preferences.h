#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <memory>
#include <optional>

namespace tomekeeper {

// The user's settings under their fixed keys. A setting never changed stays unwritten and reads as its
// default. One instance is shared by every screen, so a change (the visual style) reaches all of them.
class Preferences : public QObject {
    Q_OBJECT

public:
    // The keys, exactly as stored.
    static constexpr const char *appearanceStyleKey = "appearanceStyle";
    static constexpr const char *showWelcomeOnLaunchKey = "showWelcomeOnLaunch";
    static constexpr const char *bookViewModeKey = "bookViewMode";
    static constexpr const char *bookSortKey = "bookSort";
    static constexpr const char *wishlistFolderOrderKey = "wishlistFolderOrder";
    static constexpr const char *defaultLendingWeeksKey = "defaultLendingWeeks";
    static constexpr const char *profileNameKey = "profileName";
    static constexpr const char *showReturnedBorrowedBooksKey = "showReturnedBorrowedBooks";
    static constexpr const char *myLibraryIDKey = "myLibraryID";
    static constexpr const char *profileLibraryNameKey = "profileLibraryName";
    static constexpr const char *profileEmailKey = "profileEmail";
    static constexpr const char *emailMethodKey = "emailMethod";
    static constexpr const char *lastPrivateUpdateCheckKey = "lastPrivateUpdateCheck";
    static constexpr const char *lastDeviceAccountUserIDKey = "quilloryLastDeviceAccountUserID";

    // The user's own settings file (organisation "Quillory", application "Quillory Hollin Edition").
    static std::unique_ptr<Preferences> standard(QObject *parent = nullptr);
    // Settings kept in the given INI file, for tests.
    static std::unique_ptr<Preferences> inFile(const QString &path, QObject *parent = nullptr);

    explicit Preferences(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~Preferences() override;

    QString appearanceStyle() const { return string(appearanceStyleKey, QStringLiteral("stainedGlass")); }
    bool isClassicStyle() const { return appearanceStyle() == QLatin1String("classic"); }
    bool showWelcomeOnLaunch() const { return boolean(showWelcomeOnLaunchKey, true); }
    QString bookViewMode() const { return string(bookViewModeKey, QStringLiteral("list")); }
    QString bookSort() const { return string(bookSortKey, QStringLiteral("Title")); }
    qint64 defaultLendingWeeks() const { return integer(defaultLendingWeeksKey, 26); }
    QString profileName() const { return string(profileNameKey, QString()); }
    bool showReturnedBorrowedBooks() const { return boolean(showReturnedBorrowedBooksKey, false); }
    std::optional<QString> profileLibraryName() const { return optionalString(profileLibraryNameKey); }
    std::optional<QString> profileEmail() const { return optionalString(profileEmailKey); }
    QString emailMethod() const { return string(emailMethodKey, QStringLiteral("default")); }
    double lastPrivateUpdateCheck() const;
    // Drawn and stored on first read, then the same for the life of the settings.
    QUuid myLibraryID();

    bool contains(const char *key) const;
    QVariant value(const char *key) const;
    void setValue(const char *key, const QVariant &value);
    void remove(const char *key);
    void sync();

signals:
    void changed(const QString &key);

private:
    QString string(const char *key, const QString &fallback) const;
    std::optional<QString> optionalString(const char *key) const;
    bool boolean(const char *key, bool fallback) const;
    qint64 integer(const char *key, qint64 fallback) const;

    std::unique_ptr<QSettings> m_settings;
};

} // namespace tomekeeper
