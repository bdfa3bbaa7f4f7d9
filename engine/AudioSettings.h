#pragma once

#include <QWidget>

// Shell for a future audio settings page; carries no behaviour yet.
class AudioSettings : public QWidget
{
    Q_OBJECT

public:
    explicit AudioSettings(QWidget *parent = nullptr);
};
