#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class MpvCore;

// The subtitle editor page of the tool panel: edit and re-time the current
// subtitle file and reload it into the engine.
class SubtitleEditorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SubtitleEditorWidget(MpvCore *core, QWidget *parent = nullptr);

Q_SIGNALS:
    void subtitleReloaded(const QString &path);

private:
    QPointer<MpvCore> core_;
};
