/*
 * Resolves a symbol name to an icon in one colour. A fixed table says which names exist, which
 * desktop theme icon stands for each and whether a bundled drawing does; the lookups read it
 * through a hash built on first use. Every icon passes through make(), which sets up the theme
 * search once, tries the theme icon, then the drawing, and wraps the result in a TintedIconEngine
 * that colours it when painted.
 */
#include "views/common/symbols.h"

#include "views/common/tintediconengine.h"
#include "views/common/viewresources.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <mutex>

namespace tomekeeper {

namespace {

// One row of the symbol table. With both a theme icon and a drawing, the drawing is the fallback;
// with only a theme icon, the symbol comes out empty on a desktop whose themes lack it.
struct Entry {
    const char *name;
    // Freedesktop icon name, or nullptr where no theme icon fits.
    const char *themeIcon;
    // Whether resources/symbols holds our own drawing of it.
    bool drawn;
};

// Names must be unique: in the hash a later row would replace an earlier one, while names() would
// list both. A row marked as drawn needs a resource file named exactly after the symbol, because
// drawingPath() builds the path from the name.
constexpr Entry entries[] = {
    {"arrow.clockwise", "view-refresh-symbolic", false},
    {"arrow.uturn.left.circle", nullptr, true},
    {"book.closed", nullptr, true},
    {"books.vertical", nullptr, true},
    {"books.vertical.fill", nullptr, true},
    {"calendar", "x-office-calendar-symbolic", false},
    {"camera.viewfinder", nullptr, true},
    {"checkmark", "object-select-symbolic", true},
    {"checkmark.circle", nullptr, true},
    {"checkmark.circle.fill", nullptr, true},
    {"checkmark.icloud.fill", nullptr, true},
    {"chevron.backward", "go-previous-symbolic", true},
    {"chevron.up.chevron.down", nullptr, true},
    {"circle", nullptr, true},
    {"clock", nullptr, true},
    {"clock.arrow.circlepath", "document-open-recent-symbolic", true},
    {"cloud.fill", nullptr, true},
    {"cloud.slash", nullptr, true},
    {"cloud.slash.fill", nullptr, true},
    {"doc.on.doc", "edit-copy-symbolic", false},
    {"envelope", "mail-unread-symbolic", false},
    {"exclamationmark.circle.fill", nullptr, true},
    {"exclamationmark.icloud.fill", nullptr, true},
    {"exclamationmark.triangle", "dialog-warning-symbolic", false},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic", false},
    {"folder", "folder-symbolic", false},
    {"heart.fill", nullptr, true},
    {"icloud", nullptr, true},
    {"icloud.slash", nullptr, true},
    {"infinity", nullptr, true},
    {"info.circle", "dialog-information-symbolic", false},
    {"internaldrive", "drive-harddisk-symbolic", true},
    {"line.3.horizontal.decrease.circle", nullptr, true},
    {"list.bullet", "view-list-symbolic", true},
    {"magnifyingglass", "edit-find-symbolic", false},
    {"mappin.and.ellipse", "mark-location-symbolic", false},
    {"number.square.fill", nullptr, true},
    {"paperplane.fill", "mail-send-symbolic", false},
    {"pencil", "document-edit-symbolic", false},
    {"person.2", nullptr, true},
    {"person.2.fill", nullptr, true},
    {"person.badge.plus", nullptr, true},
    {"person.crop.circle", nullptr, true},
    {"person.crop.circle.badge.checkmark", nullptr, true},
    {"person.crop.circle.badge.clock", nullptr, true},
    {"person.crop.circle.badge.plus", nullptr, true},
    {"person.crop.circle.badge.questionmark", nullptr, true},
    {"person.crop.circle.badge.xmark", nullptr, true},
    {"person.crop.circle.fill", nullptr, true},
    {"person.fill", nullptr, true},
    {"photo.badge.plus", nullptr, true},
    {"photo.on.rectangle", "image-x-generic-symbolic", false},
    {"plus", "list-add-symbolic", false},
    {"questionmark.circle", "dialog-question-symbolic", false},
    {"sparkles", nullptr, true},
    {"square.and.arrow.down", "document-save-symbolic", false},
    {"square.and.arrow.up", "document-send-symbolic", false},
    {"square.grid.2x2", "view-grid-symbolic", true},
    {"text.book.closed.fill", nullptr, true},
    {"trash", "user-trash-symbolic", false},
    {"tray", nullptr, true},
    {"tray.full", nullptr, true},
    {"xmark.circle", nullptr, true},
    {"xmark.circle.fill", nullptr, true},
};

// Gives nullptr for an unknown name. The returned pointers lead into the constant table, so they
// stay valid for the whole run and nobody frees them.
const Entry *find(const QString &name)
{
    static const QHash<QString, const Entry *> byName = [] {
        QHash<QString, const Entry *> table;
        for (const Entry &entry : entries)
            table.insert(QString::fromLatin1(entry.name), &entry);
        return table;
    }();
    return byName.value(name, nullptr);
}

// Theme paths and names are global to QIcon, so they are adjusted once per process, and a second
// thread arriving meanwhile waits until the work is done. This has to happen before the first
// theme lookup in make().
void prepareThemes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ViewResources::ensureLoaded();
        // Platforms without a desktop theme (the offscreen one) search no icon folders at all; look in
        // the XDG data folders as a desktop would.
        QStringList paths = QIcon::themeSearchPaths();
        // Paths that begin with a colon lie in Qt's resources, not on disk, so they do not count.
        // A single real folder is enough to leave the desktop's own search paths untouched.
        const bool searchesDisk = std::any_of(paths.cbegin(), paths.cend(), [](const QString &path) {
            return !path.startsWith(QLatin1Char(':')) && QDir(path).exists();
        });
        if (!searchesDisk) {
            // An unset and an empty variable are treated alike and get the standard default
            // folders.
            QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
            if (dataDirs.isEmpty())
                dataDirs = QStringLiteral("/usr/local/share:/usr/share");
            // Found folders go after the existing paths, so those keep precedence.
            // "/opt/share::/usr/share" gives two candidates, /opt/share/icons and
            // /usr/share/icons, as the empty part is skipped.
            for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
                const QString icons = QDir(dir).filePath(QStringLiteral("icons"));
                if (QDir(icons).exists() && !paths.contains(icons))
                    paths.append(icons);
            }
            QIcon::setThemeSearchPaths(paths);
        }
        // Desktops without an icon theme of their own still find the common symbolic icons: the base theme
        // first, then a complete one.
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("hicolor"));
        // A fallback the desktop chose itself is kept; only none at all, or the bare base theme,
        // is replaced.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
}

} // namespace

QIcon Symbols::icon(const QString &name)
{
    return make(name, std::nullopt);
}

QIcon Symbols::icon(const QString &name, const QColor &tint)
{
    return make(name, tint);
}

QPixmap Symbols::pixmap(const QString &name, int size, const QColor &tint, qreal devicePixelRatio)
{
    const QIcon symbol = icon(name, tint);
    if (symbol.isNull())
        return {};
    return symbol.pixmap(QSize(size, size), devicePixelRatio);
}

bool Symbols::isKnown(const QString &name)
{
    return find(name) != nullptr;
}

QStringList Symbols::names()
{
    QStringList all;
    for (const Entry &entry : entries)
        all.append(QString::fromLatin1(entry.name));
    return all;
}

// Answers from the table alone: a name returned here may still be absent from the installed
// themes, which make() checks separately.
std::optional<QString> Symbols::themeName(const QString &name)
{
    const Entry *entry = find(name);
    if (!entry || !entry->themeIcon)
        return std::nullopt;
    return QString::fromLatin1(entry->themeIcon);
}

std::optional<QString> Symbols::drawingPath(const QString &name)
{
    const Entry *entry = find(name);
    if (!entry || !entry->drawn)
        return std::nullopt;
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// The theme wins over the drawing. "checkmark" becomes object-select-symbolic if a theme has it,
// otherwise :/symbols/checkmark.svg. The source kind must match the branch, since theme icons are
// recoloured by their opacity alone and drawings by their darkness too. The QIcon takes ownership
// of the engine. Without a tint, the engine picks the text colour at each drawing.
QIcon Symbols::make(const QString &name, std::optional<QColor> tint)
{
    prepareThemes();
    if (const auto theme = themeName(name); theme && QIcon::hasThemeIcon(*theme))
        return QIcon(new TintedIconEngine(QIcon::fromTheme(*theme), TintedIconEngine::Source::ThemeIcon, tint));
    if (const auto path = drawingPath(name); path && QFile::exists(*path))
        return QIcon(new TintedIconEngine(QIcon(*path), TintedIconEngine::Source::InkDrawing, tint));
    return {};
}

} // namespace tomekeeper
