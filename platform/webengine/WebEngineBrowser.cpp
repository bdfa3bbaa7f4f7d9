#include "platform/webengine/WebEngineBrowser.h"

#include "platform/BrowserControl.h"

#include <QCoreApplication>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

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

class WebEngineControl : public BrowserControl
{
public:
    explicit WebEngineControl(QWidget *host)
        : BrowserControl(host)
        , view_(new QWebEngineView(host))
    {
        auto *page = new QWebEnginePage(sharedProfile(), view_);
        view_->setPage(page);
        view_->setContextMenuPolicy(Qt::DefaultContextMenu);
        view_->hide();
        connect(view_, &QWebEngineView::titleChanged, this, [this](const QString &title) {
            if (!title.isEmpty())
                emit titleChanged(title);
        });
        connect(view_, &QWebEngineView::urlChanged, this, [this](const QUrl &url) {
            const QString text = url.toString();
            if (!text.isEmpty())
                emit sourceChanged(text);
        });
    }

    void navigate(const QUrl &url) override { view_->load(url); }
    bool canGoBack() const override { return view_->history()->canGoBack(); }
    bool canGoForward() const override { return view_->history()->canGoForward(); }
    void goBack() override { view_->back(); }
    void goForward() override { view_->forward(); }
    void reload() override { view_->reload(); }
    void setBounds(const QRect &bounds) override { view_->setGeometry(bounds); }
    void setVisible(bool visible) override { view_->setVisible(visible); }
    bool isVisible() const override { return !view_->isHidden(); }

private:
    QWebEngineView *view_;
};

BrowserControl *createControl(QWidget *host)
{
    prepareSandbox();
    return new WebEngineControl(host);
}

} // namespace

void WebEngineBrowser::install()
{
    BrowserControl::setFactory(&createControl);
}
