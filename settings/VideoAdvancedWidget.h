#pragma once

#include <QPointer>
#include <QWidget>

class MpvCore;

// The advanced video page of the tool panel: 3D lookup tables and
// colour-space presets applied to the engine's output.
class VideoAdvancedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VideoAdvancedWidget(MpvCore *core, QWidget *parent = nullptr);

private:
    QPointer<MpvCore> core_;
};
