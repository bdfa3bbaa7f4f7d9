#pragma once

#include <QPointer>
#include <QWidget>

class MpvCore;

// The upscaling page of the tool panel: upscaling modes, strength and shaders
// applied to the engine's picture.
class UpscaleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit UpscaleWidget(MpvCore *core, QWidget *parent = nullptr);

private:
    QPointer<MpvCore> core_;
};
