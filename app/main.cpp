#include "engine/OpenGlDefaults.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    configureSharedOpenGl();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationName(QStringLiteral("Quenlark"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENLARK_VERSION));
    return 0;
}
