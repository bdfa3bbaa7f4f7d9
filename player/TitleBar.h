#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class QWindow;

// The caption of the frameless main window: logo, wordmark, codec badge and
// media title on the left, the three service tabs in the centre, the open-file
// and tools buttons and the window buttons on the right. It moves the window
// when dragged, reports every click as a signal, and tells the window chrome
// which points are buttons (everything else counts as caption). Under 900
// pixels of width it switches to a compact layout.
class TitleBar : public QWidget
{
    Q_OBJECT

public:
    explicit TitleBar(QWidget *parent = nullptr);

    void setActiveService(int index);
    int activeService() const { return activeService_; }
    void setPinned(bool pinned);
    bool isPinned() const { return pinned_; }
    void setWindowState(bool fullscreen);
    void setMediaFormat(const QString &codec);
    void setMediaTitle(const QString &title);
    bool isInteractiveAt(const QPoint &pos) const;
    bool isCompact() const { return compact_; }

Q_SIGNALS:
    void minimizeClicked();
    void maximizeClicked();
    void fullscreenClicked();
    void closeClicked();
    void alwaysOnTopToggled(bool pinned);
    void playerServiceClicked();
    void ottServiceClicked();
    void originalsServiceClicked();
    void openFileClicked();
    void toolsClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Asks the window system to move the window; false when it cannot, and the
    // bar then moves the window itself. Overridable so tests can choose.
    virtual bool startSystemMove(QWindow *window);

private:
    QPushButton *makeServiceTab(const QString &text, const QString &tooltip);
    QPushButton *makeTextButton(const QString &text, const QString &tooltip);
    QPushButton *makeWindowButton(const QString &iconPath, const QString &tooltip,
                                  const QString &hoverColour, int side);
    void updateServiceTabs();
    void updateCompactLayout();
    // Elides the media title to the room the bar has left once its buttons
    // and tabs have theirs: a long title cut "파일 열기" to "파일 열".
    void fitMediaTitle();
    void onPinToggled(bool pinned);

    QLabel *logoLabel_ = nullptr;
    QLabel *wordmarkLabel_ = nullptr;
    QLabel *codecBadge_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QString mediaTitle_; // whole, as the tooltip shows it
    QPushButton *playerTab_ = nullptr;
    QPushButton *ottTab_ = nullptr;
    QPushButton *originalsTab_ = nullptr;
    QPushButton *openButton_ = nullptr;
    QPushButton *toolsButton_ = nullptr;
    QPushButton *pinButton_ = nullptr;
    QPushButton *minimizeButton_ = nullptr;
    QPushButton *maximizeButton_ = nullptr;
    QPushButton *fullscreenButton_ = nullptr;
    QPushButton *closeButton_ = nullptr;

    int activeService_ = 0;
    bool dragging_ = false;
    bool pinned_ = false;
    bool compact_ = false;
    QPoint dragOffset_;
};
