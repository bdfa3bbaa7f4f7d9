// The streaming page's browser on Qt WebEngine, built as a module of its own
// that the program loads the first time the page needs a browser: Chromium's
// libraries would otherwise cost every start of the player their loading time
// and memory.
#include "platform/WebViewFunctions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>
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

// The most data memory a page's renderer process may hold. Chromium bounds
// only a page's script heap (its switch is set by the program); a page of
// hundreds of megabytes of text grows its renderer by gigabytes outside it.
// Past this the renderer's allocations fail and it stops, and the page says
// so, instead of the page taking the computer's memory. A streaming
// service's player needs a few hundred megabytes.
constexpr rlim_t kRendererDataBytes = rlim_t(1024) << 20;

void boundRenderer(qint64 pid)
{
    // Never the program itself (a renderer inside it, as Chromium's single
    // process mode has, would share the program's memory).
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return;
    const rlimit limit{kRendererDataBytes, kRendererDataBytes};
    if (::prlimit(pid_t(pid), RLIMIT_DATA, &limit, nullptr) != 0)
        qWarning().noquote() << "[WebEngine] 웹 페이지 프로세스의 메모리 한도를 정하지 못했습니다:"
                             << QString::fromLocal8Bit(std::strerror(errno));
}

// The view with one announcement more: its page's renderer ended other than
// normally (it crashed, was killed, or ran past its memory).
class PageView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit PageView(QWidget *parent)
        : QWebEngineView(parent)
    {
        auto *page = new QWebEnginePage(sharedProfile(), this);
        // A navigation may move the page to a new renderer: its process is
        // bounded as the navigation starts and once the new page commits.
        const auto bound = [page] { boundRenderer(page->renderProcessPid()); };
        connect(page, &QWebEnginePage::renderProcessPidChanged, page, &boundRenderer);
        connect(page, &QWebEnginePage::loadStarted, page, bound);
        connect(page, &QWebEnginePage::urlChanged, page, bound);
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                    if (status != QWebEnginePage::NormalTerminationStatus)
                        Q_EMIT pageStopped();
                });
        setPage(page);
    }

Q_SIGNALS:
    void pageStopped();
};

QWebEngineView *viewOf(QWidget *widget)
{
    return static_cast<QWebEngineView *>(widget);
}

QWidget *createView(QWidget *host)
{
    prepareSandbox();
    auto *view = new PageView(host);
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

#include "WebEngineModule.moc"
