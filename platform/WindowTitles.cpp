#include "platform/WindowTitles.h"

#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>
// After xcb.h: the native interface names xcb's connection type.
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void WindowTitles::install()
{
    static WindowTitles *filter = nullptr;
    if (filter || !qGuiApp)
        return;
    filter = new WindowTitles(qGuiApp);
    qGuiApp->installEventFilter(filter);
    // Windows that already exist get their titles now.
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle())
            writeTitle(window);
        filter->follow(window);
    }
}

bool WindowTitles::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sets the title when it makes the native window, when the window is
    // shown and whenever the title changes; each is followed by one of the
    // moments below.
    const bool created = event->type() == QEvent::PlatformSurface
                         && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                                == QPlatformSurfaceEvent::SurfaceCreated;
    if (created || event->type() == QEvent::Show) {
        if (auto *window = qobject_cast<QWindow *>(watched)) {
            // Queued: a widget sets its title on the new native window only
            // after the moment it was made (and without a change signal).
            QMetaObject::invokeMethod(
                this, [window = QPointer<QWindow>(window)] { if (window) writeTitle(window); },
                Qt::QueuedConnection);
            follow(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowTitles::follow(QWindow *window)
{
    connect(window, &QWindow::windowTitleChanged, this, &WindowTitles::onTitleChanged, Qt::UniqueConnection);
}

void WindowTitles::onTitleChanged()
{
    if (auto *window = qobject_cast<QWindow *>(sender()))
        writeTitle(window);
}

void WindowTitles::writeTitle(QWindow *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->handle() || window->title().isEmpty())
        return; // not X11, no native window yet, or Qt's own name for an untitled window
    xcb_connection_t *connection = x11->connection();
    static const xcb_atom_t netWmName = internAtom(connection, "_NET_WM_NAME");
    static const xcb_atom_t utf8String = internAtom(connection, "UTF8_STRING");
    if (netWmName == XCB_ATOM_NONE || utf8String == XCB_ATOM_NONE)
        return;
    // Only the extended name carries the suffix; Qt writes the legacy
    // WM_NAME as given.
    const QByteArray title = window->title().toUtf8();
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), netWmName,
                        utf8String, 8, static_cast<uint32_t>(title.size()), title.constData());
    xcb_flush(connection);
}
