#pragma once

#include <QString>
#include <QWidget>

// The streaming-service browser page of the main window.
class OttWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OttWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void titleChanged(const QString &title);
    void urlChanged(const QString &url);
    void returnToPlayerRequested();
    void webView2Unavailable();
};
