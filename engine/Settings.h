#pragma once

#include <QObject>

class QSettings;

// Shell over the player settings store (organisation "Quenlark", application
// "QuenlarkPlayer"). Carries no behaviour yet: every part of the player opens
// its own QSettings where it needs one.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(QObject *parent = nullptr);

private:
    QSettings *settings_ = nullptr; // child of this object
};
