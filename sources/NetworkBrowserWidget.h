#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class MpvCore;

// The network page of the tool panel: SMB paths, WebDAV servers, 360-degree
// projection and casting. Chosen files leave through its signals.
class NetworkBrowserWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NetworkBrowserWidget(MpvCore *core, QWidget *parent = nullptr);

Q_SIGNALS:
    void openFileRequested(const QString &path); // an SMB or local path
    void castRequested(const QString &url);
    void fileRequested(const QString &url);      // a WebDAV file

private:
    QPointer<MpvCore> core_;
};
