#include "GraphicsDrivers.h"

#include <QByteArray>
#include <QList>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <dlfcn.h>
#include <link.h>

namespace quenlark::test {

namespace {

// Driver libraries: Mesa's DRI and Gallium drivers and the GLX/EGL vendor
// libraries that load them.
bool isDriverLibrary(const QByteArray &path)
{
    return path.contains("/dri/") || path.contains("libGLX_mesa") || path.contains("libEGL_mesa")
           || path.contains("libgallium");
}

int collect(dl_phdr_info *info, size_t, void *data)
{
    const QByteArray path(info->dlpi_name ? info->dlpi_name : "");
    if (!path.isEmpty() && isDriverLibrary(path))
        static_cast<QList<QByteArray> *>(data)->append(path);
    return 0;
}

} // namespace

void pinGraphicsDrivers()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (context.create() && context.makeCurrent(&surface))
        context.doneCurrent();

    QList<QByteArray> loaded;
    dl_iterate_phdr(&collect, &loaded);
    for (const QByteArray &path : loaded) {
        // Reopening an already loaded object with these flags only marks it
        // as never to be unloaded; the handle is deliberately kept.
        dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace quenlark::test
