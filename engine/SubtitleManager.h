#pragma once

#include <QObject>

// Shell for future subtitle handling; carries no behaviour yet.
class SubtitleManager : public QObject
{
    Q_OBJECT

public:
    explicit SubtitleManager(QObject *parent = nullptr);
};
