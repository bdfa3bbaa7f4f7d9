#pragma once

#include <QString>
#include <QWidget>

// The speech-to-text page of the tool panel: recognised lines of the current
// media arrive as subtitleGenerated with their timing and confidence.
class WhisperWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WhisperWidget(QWidget *parent = nullptr);

    void setCurrentFile(const QString &path);
    QString currentFile() const { return currentFile_; }
    bool isActive() const { return active_; }

public Q_SLOTS:
    void setActive(bool on);

Q_SIGNALS:
    void subtitleGenerated(const QString &text, double startSec, double endSec, int confidence);
    void statusChanged(const QString &msg);
    void activeChanged(bool on);
    void seekToSubtitle(double sec);

private:
    QString currentFile_;
    bool active_ = false;
};
