#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

// The video area's word on a web address: while it opens, a busy bar, the
// address's name and "취소"; when it could not be opened, why, until the user
// closes it or opens something else. It keeps itself centred on the widget
// it lies on.
class OpeningPanel : public QFrame
{
    Q_OBJECT

public:
    explicit OpeningPanel(QWidget *parent);

    void showOpening(const QString &name);
    void showFailed(const QString &name, const QString &reason);
    // Hidden, whatever it showed.
    void dismiss();

    bool isOpening() const { return opening_; }
    // What the panel says now, its lines joined (empty while hidden).
    QString text() const;

Q_SIGNALS:
    // "취소" while an address opens.
    void cancelRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLabel *headline_ = nullptr;
    QLabel *detail_ = nullptr;
    QProgressBar *busy_ = nullptr;
    QPushButton *button_ = nullptr;
    bool opening_ = false;
};
