#include "app/appedition.h"
#include "app/singleinstance.h"
#include "app/tomekeeperapp.h"
#include "views/window/contentview.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quillory"));
    QApplication::setApplicationName(QStringLiteral("Quillory Hollin Edition"));
    // No display name: the window system would append it to every window title.
    QApplication::setDesktopFileName(QStringLiteral("quillory"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));

    // Before the store opens: a second copy must not read the library at all.
    tomekeeper::SingleInstance instance(tomekeeper::AppEdition::storeFolder());
    switch (instance.claim()) {
    case tomekeeper::SingleInstance::Claim::Claimed:
        break;
    case tomekeeper::SingleInstance::Claim::HandedOver:
        return 0;
    case tomekeeper::SingleInstance::Claim::NoAnswer:
        std::fprintf(stderr, "Quillory is already open on this library but does not answer.\n");
        return 1;
    }

    tomekeeper::TomekeeperApp app;
    if (!app.start())
        return 1;
    instance.setWindow(&app.window());
    app.window().show();
    return QApplication::exec();
}
