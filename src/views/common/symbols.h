#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tomekeeper {

// The symbol names the screens use ("camera.viewfinder"), drawn with the desktop's icon theme where it
// has a fitting icon and with our own drawing otherwise. Symbols are monochrome and drawn in one colour.
// An unknown name gives an empty icon.
class Symbols {
public:
    Symbols() = delete;

    // In the text colour of the moment it is drawn.
    static QIcon icon(const QString &name);
    static QIcon icon(const QString &name, const QColor &tint);
    // A pixmap of size × size logical pixels for the given device pixel ratio; null for an unknown name.
    static QPixmap pixmap(const QString &name, int size, const QColor &tint, qreal devicePixelRatio = 1.0);

    static bool isKnown(const QString &name);
    static QStringList names();
    // The freedesktop icon name tried first, if the symbol has one.
    static std::optional<QString> themeName(const QString &name);
    // The resource path of our own drawing, if the symbol has one.
    static std::optional<QString> drawingPath(const QString &name);

private:
    static QIcon make(const QString &name, std::optional<QColor> tint);
};

} // namespace tomekeeper
