#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

// The advertisement overlay of the main window. Hidden until showAd gets a
// non-empty advertisement.
class SplashAdWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SplashAdWidget(QWidget *parent = nullptr);

    void showAd(const QJsonObject &ad);

Q_SIGNALS:
    void clicked(int adId, const QString &slot);
    void closed();

private:
    QJsonObject currentAd_;
};
