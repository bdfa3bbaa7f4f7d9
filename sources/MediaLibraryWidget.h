#pragma once

#include <QString>
#include <QWidget>

// The media library page of the tool panel: folders of the user's video and
// music files. The user plays an item through fileRequested.
class MediaLibraryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MediaLibraryWidget(QWidget *parent = nullptr);

Q_SIGNALS:
    void fileRequested(const QString &path);
};
