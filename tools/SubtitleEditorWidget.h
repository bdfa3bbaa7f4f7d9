#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MpvCore;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

// The subtitle editor page of the tool panel: edit the text of a subtitle
// file, apply it to the playing file at once (through a working copy the
// engine loads as its subtitle track), shift the subtitles' timing live with
// the engine's subtitle delay, and save the text to a file.
//
// It opens the external subtitle the engine is showing whenever the editor
// holds nothing the user has changed. Files are read and written on the
// thread pool; the page only swaps the results in.
class SubtitleEditorWidget : public QWidget
{
    Q_OBJECT

public:
    // How long the file label reads "[저장됨]" after a save.
    struct Timing
    {
        int savedNoticeMs = 2000;
    };

    explicit SubtitleEditorWidget(MpvCore *core, QWidget *parent = nullptr);

    void setTiming(const Timing &timing) { timing_ = timing; }

    QString filePath() const { return filePath_; }
    int syncOffset() const { return syncOffset_; }
    // The working copy applies write and the engine loads.
    static QString workingFilePath();

public Q_SLOTS:
    void onSyncOffsetChanged(int ms);
    void onApplyEdit();
    void onReloadSubtitle();

Q_SIGNALS:
    void subtitleReloaded(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct ReadResult
    {
        bool ok = false;
        QString text;
    };

    void buildUi();
    void loadFile(const QString &path);
    void saveToFile();
    void writeTo(const QString &path);
    void openPlayingSubtitle();
    void showWarning(const QString &title, const QString &text);
    void setBusy(bool busy);
    QString fileName() const;

    static ReadResult readText(const QString &path);
    static bool writeText(const QString &path, const QString &text);
    static bool writeWorkingCopy(const QString &path, const QString &text);
    template <typename Result>
    void runFileJob(std::function<Result()> work, std::function<void(const Result &)> done);

    QPointer<MpvCore> core_;
    Timing timing_;
    QString filePath_;
    int syncOffset_ = 0;
    QString loadingPath_; // the file being read, until it has been swapped in

    QLabel *fileLabel_ = nullptr;
    QSpinBox *offsetSpin_ = nullptr;
    QPlainTextEdit *editor_ = nullptr;
    QPushButton *reloadButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *applyButton_ = nullptr;
    QTimer *savedNoticeTimer_ = nullptr;
};
