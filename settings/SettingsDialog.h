#pragma once

#include <QDialog>
#include <QPointer>

class MpvCore;
class QTabWidget;

// The player's modal settings window, run by the main window with the engine
// of its video surface.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(MpvCore *core, QWidget *parent = nullptr);

Q_SIGNALS:
    void settingsApplied();

private:
    QPointer<MpvCore> core_;
    QTabWidget *tabs_ = nullptr;
};
