#pragma once

#include "engine/PlaybackQueue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

// The music catalogue page. The main window pushes the playing address, the
// queue's repeat mode and the saved-playlist names in; the page asks for
// playing, saving, loading and deleting through its signals and never touches
// the play queue itself.
class OriginalsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OriginalsWidget(QWidget *parent = nullptr);

    void setNowPlaying(const QString &url);
    void setRepeatMode(int mode);
    void setSavedPlaylists(const QStringList &names);

    QString nowPlaying() const { return nowPlayingUrl_; }
    int repeatMode() const { return repeatMode_; }

    static QString repeatModeText(int mode);

Q_SIGNALS:
    void playRequested(const QString &url);
    void queueRequested(const QList<PlaybackQueue::Entry> &entries, int startIndex);
    void savePlaylistRequested(const QList<PlaybackQueue::Entry> &entries);
    void loadSavedPlaylistRequested(const QString &name);
    void deleteSavedPlaylistRequested(const QString &name);
    void repeatModeRequested(PlaybackQueue::RepeatMode mode);

private Q_SLOTS:
    void onLoadSavedPlaylistClicked();
    void onDeleteSavedPlaylistClicked();
    void onRepeatModeClicked();

private:
    void buildUi();
    void populateList();
    void showToast(const QString &text);
    QPushButton *makeActionButton(const QString &text, bool primary);

    QString nowPlayingUrl_;
    int repeatMode_ = 0;

    QLabel *statusLabel_ = nullptr;
    QListWidget *songList_ = nullptr;
    QPushButton *repeatButton_ = nullptr;
    QComboBox *savedPlaylistBox_ = nullptr;
    QPushButton *loadSavedButton_ = nullptr;
    QPushButton *deleteSavedButton_ = nullptr;
    QLabel *toastLabel_ = nullptr;
    QTimer *toastTimer_ = nullptr;
};
