#include "app/tomekeeperapp.h"
#include "views/window/contentview.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillory"));
    QApplication::setApplicationName(QStringLiteral("Quillory Hollin Edition"));
    // No display name: the window system would append it to every window title.
    QApplication::setDesktopFileName(QStringLiteral("quillory"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));

    tomekeeper::TomekeeperApp app;
    if (!app.start())
        return 1;
    app.window().show();
    return QApplication::exec();
}
