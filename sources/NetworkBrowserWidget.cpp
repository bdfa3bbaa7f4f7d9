#include "sources/NetworkBrowserWidget.h"

#include "engine/MpvCore.h"

NetworkBrowserWidget::NetworkBrowserWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
    setStyleSheet(QStringLiteral("QWidget { background:#111; color:#ddd; }"));
}
