#pragma once

#include <QObject>

class QWindow;

// Window titles exactly as the player sets them. Qt's X11 windows add the
// application's display name after every title ("푸레담솔 — clip.mp4 — 푸레담솔"),
// while the player's titles already name the product. On X11 this filter
// writes each window's own title to the window system again whenever Qt has
// set it; on other window systems it does nothing.
class WindowTitles : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the application (once; later calls do nothing).
    // Needs the application object.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onTitleChanged();

private:
    using QObject::QObject;
    void follow(QWindow *window);
    static void writeTitle(QWindow *window);
};
