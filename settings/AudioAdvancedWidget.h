#pragma once

#include <QPointer>
#include <QWidget>

class MpvCore;

// The advanced audio page of the tool panel: room correction and the
// plug-in chain, written to the engine's audio filter chain.
class AudioAdvancedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AudioAdvancedWidget(MpvCore *core, QWidget *parent = nullptr);

private:
    QPointer<MpvCore> core_;
};
