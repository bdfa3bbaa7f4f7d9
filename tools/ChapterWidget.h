#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class MpvCore;
class QLabel;
class QListWidget;
class QPushButton;

// Chapters and bookmarks of the current file: the engine's chapters, re-read
// on every file load, and the user's bookmarks, which stay across files until
// the user removes them. Picking an entry asks for a seek.
class ChapterWidget : public QWidget
{
    Q_OBJECT

public:
    struct Chapter
    {
        double time = 0.0;  // seconds from the start of the file
        QString title;
        QPixmap thumbnail;  // never filled; views paint a placeholder
        bool isBookmark = false;
    };

    explicit ChapterWidget(MpvCore *core, QWidget *parent = nullptr);

    void setDuration(double seconds);

    const QList<Chapter> &chapters() const { return chapters_; }
    double duration() const { return duration_; }
    double position() const { return position_; }
    QString mediaFilePath() const { return mediaFilePath_; }

    // "mm:ss", or "h:mm:ss" from one hour on, of the whole seconds.
    static QString timeText(double seconds);

public Q_SLOTS:
    void loadChapters();
    void addBookmark(double sec);
    void removeBookmark(int idx);
    void jumpToChapter(int idx);
    void onPositionChanged(double sec);
    void generateThumbnails(const QString &filePath);

Q_SIGNALS:
    void seekRequested(double sec);
    void chaptersChanged();

private:
    void buildUi();
    void sortChapters();
    void rebuildList();
    void entriesChanged();

    QPointer<MpvCore> core_;
    QList<Chapter> chapters_;
    double duration_ = 0.0;
    double position_ = 0.0;
    QString mediaFilePath_;

    QListWidget *list_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *deleteButton_ = nullptr;
};
