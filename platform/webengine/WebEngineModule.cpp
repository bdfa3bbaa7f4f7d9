// The streaming page's browser on Qt WebEngine, built as a module of its own
// that the program loads the first time the page needs a browser: Chromium's
// libraries would otherwise cost every start of the player their loading time
// and memory.
#include "platform/WebViewFunctions.h"

#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Chromium refuses to start its sandbox as root; the player only turns it off
// then, and only when the user has not decided it already.
void prepareSandbox()
{
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// One persistent profile for every page, so sign-ins to the services last
// from one start to the next (kept under the player's data folder).
QWebEngineProfile *sharedProfile()
{
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(QStringLiteral("Quenlark"), qApp);
        p->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return p;
    }();
    return profile;
}

QWebEngineView *viewOf(QWidget *widget)
{
    return static_cast<QWebEngineView *>(widget);
}

QWidget *createView(QWidget *host)
{
    prepareSandbox();
    auto *view = new QWebEngineView(host);
    view->setPage(new QWebEnginePage(sharedProfile(), view));
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->hide();
    return view;
}

const WebViewFunctions functions{
    kWebViewFunctionsVersion,
    &createView,
    [](QWidget *view, const QUrl &url) { viewOf(view)->load(url); },
    [](QWidget *view) { return viewOf(view)->history()->canGoBack(); },
    [](QWidget *view) { return viewOf(view)->history()->canGoForward(); },
    [](QWidget *view) { viewOf(view)->back(); },
    [](QWidget *view) { viewOf(view)->forward(); },
    [](QWidget *view) { viewOf(view)->reload(); },
};

} // namespace

extern "C" Q_DECL_EXPORT const WebViewFunctions *quenlarkWebViewFunctions()
{
    return &functions;
}
