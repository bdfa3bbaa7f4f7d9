#pragma once

#include <QUrl>

class QWidget;

// What the browser module gives the program: plain functions over the view
// it creates, so the program itself never links the browser engine. The view
// is a QWidget child of the host, hidden until shown; it announces its page
// through the signals titleChanged(QString) and urlChanged(QUrl), and
// pageStopped() when the page's process ended other than normally.
struct WebViewFunctions
{
    int version;
    QWidget *(*create)(QWidget *host);
    void (*navigate)(QWidget *view, const QUrl &url);
    bool (*canGoBack)(QWidget *view);
    bool (*canGoForward)(QWidget *view);
    void (*goBack)(QWidget *view);
    void (*goForward)(QWidget *view);
    void (*reload)(QWidget *view);
};

// The module's one exported function, by name, and the version it answers.
inline constexpr char kWebViewFunctionsSymbol[] = "quenlarkWebViewFunctions";
inline constexpr int kWebViewFunctionsVersion = 1;
using WebViewFunctionsEntry = const WebViewFunctions *(*)();
