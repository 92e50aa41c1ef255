/*
 * Answers questions about the running program from the build's version constant, the executable's
 * place and Qt's standard paths.
 */
#include "platform/desktop/applicationbundle.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace tomekeeper {

QString ApplicationBundle::version()
{
    return QString::fromLatin1(buildconfig::version);
}

bool ApplicationBundle::runsFromApplicationBundle()
{
    // An installed prefix carries the desktop entry beside bin/.
    const QString entry =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/applications/quillory.desktop");
    // From /usr/bin this checks /usr/share/applications/quillory.desktop. A QCoreApplication must
    // already exist for the directory to be known.
    return QFileInfo::exists(entry);
}

QString ApplicationBundle::applicationSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace tomekeeper
