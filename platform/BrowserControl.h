#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The web browser control the streaming page hosts: created over a host
// widget, navigated and sized by the page, reporting the page's title and
// address. Players, sign-in and web content are the control's own business.
//
// The browser engine lives in a library of its own that the program (and the
// one test that needs a real browser) registers before use; without one,
// create() answers null and the page says the browser is missing.
class BrowserControl : public QObject
{
    Q_OBJECT

public:
    using Factory = BrowserControl *(*)(QWidget *host);
    // Loads what the engine needs before its first control (its libraries);
    // safe on any thread.
    using Loader = void (*)();

    // The engine to create controls with, and what loads it; a null factory
    // removes the engine.
    static void setFactory(Factory factory, Loader loader = nullptr);
    static bool isAvailable();
    // Loads the engine away from the GUI thread (linking Chromium's libraries
    // alone holds a thread for a tenth of a second and more), then calls
    // `ready` on the GUI thread, unless `context` is gone by then.
    static void prepare(QObject *context, std::function<void()> ready);
    // A new control drawn inside host (and owned by it), or null when this
    // build has no browser engine.
    static BrowserControl *create(QWidget *host);

    // Texts of the streaming page that depend on the engine behind it.
    static QString initialisingText();
    static QString unavailableText();
    static QString statusBarText();
    static QString readyLogText();

    virtual void navigate(const QUrl &url) = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    // Where the control draws, in the host's coordinates.
    virtual void setBounds(const QRect &bounds) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;

Q_SIGNALS:
    void titleChanged(const QString &title);
    void sourceChanged(const QString &url);
    // The page's process ended other than normally (it crashed, or ran past
    // the memory a page may take): the page shows nothing until reloaded.
    void pageStopped();

protected:
    explicit BrowserControl(QObject *parent)
        : QObject(parent)
    {
    }
};
