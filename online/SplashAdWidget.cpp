#include "online/SplashAdWidget.h"

#include <QDebug>

SplashAdWidget::SplashAdWidget(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

void SplashAdWidget::showAd(const QJsonObject &ad)
{
    if (ad.isEmpty())
        return;
    // This build loads no advertisement pictures, so the overlay stays hidden.
    currentAd_ = ad;
    qInfo() << "[Ad] 광고 표시 건너뜀 (이 버전에서는 지원하지 않음)";
}
