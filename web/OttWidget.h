#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class BrowserControl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// One streaming service of the start page and the service picker.
struct OttService
{
    QString name;
    QString url; // the service's home page
    QString badge;
    QString badgeColor;
    QString glyph;
    QString glyphColor;
    QString glyphBackground;
    QString pickerText;
};

// The streaming-service browser page of the main window: a start page of
// service cards and an embedded web browser with a small navigation toolbar.
// The browser control is created shortly after a service is first opened;
// addresses asked for before it exists wait as one pending address.
class OttWidget : public QWidget
{
    Q_OBJECT

public:
    // Delays the page waits for. The defaults are the player's; tests shorten them.
    struct Timing
    {
        int browserCreateDelayMs = 200; // first address opened -> browser control created
    };

    explicit OttWidget(QWidget *parent = nullptr);

    static const QList<OttService> &services();

    void setTiming(const Timing &timing) { timing_ = timing; }

    void navigateTo(const QString &address);
    void updateWebViewBounds();

    // Whether the browser control exists (the page is ready to navigate).
    bool isBrowserReady() const { return browser_ != nullptr; }

public Q_SLOTS:
    void goBack();
    void goForward();
    void reload();
    void goHome();
    void onNavigateClicked();
    void onServiceSelected(int index);
    void initWebView2();

Q_SIGNALS:
    void titleChanged(const QString &title);
    void urlChanged(const QString &url);
    void returnToPlayerRequested();
    void webView2Unavailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildToolbar();
    QWidget *buildStartPage();
    QWidget *buildFeatureCard();
    QWidget *buildServiceCard(const OttService &service);
    QWidget *buildStatusBar();
    void fitHost();
    void startBrowser();
    // The page is busy from the first request until its first page is shown
    // (or the browser is found missing or its page stops).
    void setBusy(bool busy);

    Timing timing_;
    QPushButton *backButton_ = nullptr;
    QPushButton *forwardButton_ = nullptr;
    QPushButton *reloadButton_ = nullptr;
    QPushButton *homeButton_ = nullptr;
    QComboBox *servicePicker_ = nullptr;
    QLineEdit *addressField_ = nullptr;
    QPushButton *goButton_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QWidget *host_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    bool initStarted_ = false;
    bool busy_ = false;
    BrowserControl *browser_ = nullptr;
    // The last address asked for before the browser control existed.
    QString pendingAddress_;
};
