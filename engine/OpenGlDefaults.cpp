/*
 * Sets the process-wide default surface format every later OpenGL context uses: a 3.3 core
 * profile, double-buffered, synced to vertical refresh.
 */
#include "engine/OpenGlDefaults.h"

#include <QCoreApplication>
#include <QSurfaceFormat>

void configureSharedOpenGl()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setSwapInterval(1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}
