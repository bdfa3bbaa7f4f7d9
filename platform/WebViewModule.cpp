#include "platform/WebViewModule.h"

#include "platform/BrowserControl.h"
#include "platform/ToolkitTranslations.h"
#include "platform/WebViewFunctions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>
#include <QWidget>

namespace {

QString &modulePath()
{
    static QString path;
    return path;
}

// A page's JavaScript heap at most, in MiB: the one bound on a page's memory
// the engine offers (a page past it ends as the engine's own crash page, not
// by taking the computer's memory).
constexpr int kPageScriptHeapMiB = 512;

// Chromium reads its switches once, when the first page is made: they go into
// its environment before the module is loaded. The interface language makes
// its own pages (a failed load's error page) speak the player's language
// whatever the system's locale. A switch the user set already is kept.
void prepareEngineSwitches()
{
    const QByteArray variable("QTWEBENGINE_CHROMIUM_FLAGS");
    QByteArray switches = qgetenv(variable.constData()).trimmed();
    const auto add = [&switches](const QByteArray &name, const QByteArray &value) {
        if (switches.contains(name + '='))
            return;
        if (!switches.isEmpty())
            switches += ' ';
        switches += name + '=' + value;
    };
    add("--lang", ToolkitTranslations::interfaceLocale().bcp47Name().toLatin1());
    add("--js-flags", "--max-old-space-size=" + QByteArray::number(kPageScriptHeapMiB));
    qputenv(variable.constData(), switches);
}

// The module's functions, loaded once, on whichever thread asks first (the
// streaming page asks on a pool thread: see BrowserControl::prepare). The
// library is never unloaded: Chromium does not survive being taken out of a
// running process.
const WebViewFunctions *loadedFunctions()
{
    static const WebViewFunctions *functions = [] () -> const WebViewFunctions * {
        prepareEngineSwitches();
        // Kept for the program's life, and with no parent: it may be made
        // on a pool thread, which must not touch the application's children.
        static QLibrary *const library = new QLibrary(modulePath());
        const auto entry = reinterpret_cast<WebViewFunctionsEntry>(library->resolve(kWebViewFunctionsSymbol));
        const WebViewFunctions *found = entry ? entry() : nullptr;
        if (!found || found->version != kWebViewFunctionsVersion) {
            qWarning().noquote() << "[WebEngine] 브라우저 모듈을 불러오지 못했습니다:"
                                 << (entry ? QStringLiteral("버전이 맞지 않습니다") : library->errorString());
            return nullptr;
        }
        return found;
    }();
    return functions;
}

class WebViewControl : public BrowserControl
{
    Q_OBJECT

public:
    WebViewControl(QWidget *host, const WebViewFunctions *functions)
        : BrowserControl(host)
        , functions_(functions)
        , view_(functions->create(host))
    {
        connect(view_, SIGNAL(titleChanged(QString)), this, SLOT(forwardTitle(QString)));
        connect(view_, SIGNAL(urlChanged(QUrl)), this, SLOT(forwardAddress(QUrl)));
        connect(view_, SIGNAL(pageStopped()), this, SIGNAL(pageStopped()));
    }

    void navigate(const QUrl &url) override { functions_->navigate(view_, url); }
    bool canGoBack() const override { return functions_->canGoBack(view_); }
    bool canGoForward() const override { return functions_->canGoForward(view_); }
    void goBack() override { functions_->goBack(view_); }
    void goForward() override { functions_->goForward(view_); }
    void reload() override { functions_->reload(view_); }
    void setBounds(const QRect &bounds) override { view_->setGeometry(bounds); }
    void setVisible(bool visible) override { view_->setVisible(visible); }
    bool isVisible() const override { return !view_->isHidden(); }

private Q_SLOTS:
    void forwardTitle(const QString &title)
    {
        if (!title.isEmpty())
            Q_EMIT titleChanged(title);
    }
    void forwardAddress(const QUrl &url)
    {
        const QString text = url.toString();
        if (!text.isEmpty())
            Q_EMIT sourceChanged(text);
    }

private:
    const WebViewFunctions *functions_;
    QWidget *view_;
};

BrowserControl *createControl(QWidget *host)
{
    const WebViewFunctions *functions = loadedFunctions();
    return functions ? new WebViewControl(host, functions) : nullptr;
}

} // namespace

QString WebViewModule::besideProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libquenlark_webengine.so");
}

void WebViewModule::install(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        BrowserControl::setFactory(nullptr);
        return;
    }
    modulePath() = path;
    BrowserControl::setFactory(&createControl, [] { loadedFunctions(); });
}

#include "WebViewModule.moc"
