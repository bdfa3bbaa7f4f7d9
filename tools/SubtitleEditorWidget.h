#pragma once

#include "engine/PendingEcho.h"
#include "engine/TextFileCodec.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class MpvCore;
class QComboBox;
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
// holds nothing the user has changed. A file is read as the engine reads it
// (TextFileCodec) and saved in its own encoding, byte-order mark and line
// ends unless the user picks another encoding; nothing is written over a file
// the user has not chosen in the save dialog, and never over the file that
// plays. Files are read and written on the thread pool; the page only swaps
// the results in.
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

    // The largest file the editor opens. A film's whole SRT is a few hundred
    // KB; handing the text pane more holds the window while it lays the text
    // out (about a third of a second per 2 MB here, seconds for 20 MB), so a
    // larger file is refused with a message and left as it is.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 20;

    void setTiming(const Timing &timing) { timing_ = timing; }

    QString filePath() const { return filePath_; }
    // How the file in the editor is stored (and will be saved unless the
    // user picks another encoding).
    TextFileFormat fileFormat() const { return fileFormat_; }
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
        qint64 tooLargeBytes = 0; // the file's size when it is over kMaxFileBytes
        TextFileCodec::Decoded decoded;
    };
    struct WriteResult
    {
        bool ok = false;
        QString reason; // why it failed, in Korean
    };

    void buildUi();
    void loadFile(const QString &path);
    void refuseLargeFile(const QString &path, qint64 bytes);
    void saveToFile();
    void askForTarget();
    void onTargetChosen(const QString &path);
    void writeTo(const QString &path);
    TextFileFormat formatForSaving() const;
    void showFormat();
    void openPlayingSubtitle();
    void showEngineDelay(double seconds);
    void openSubtitle(const QString &path);
    void showWarning(const QString &title, const QString &text);
    void setBusy(bool busy);
    QString fileName() const;

    static ReadResult readText(const QString &path);
    static WriteResult writeBytes(const QString &path, const QByteArray &bytes);
    static bool writeWorkingCopy(const QString &path, const QString &text);
    template <typename Result>
    void runFileJob(std::function<Result()> work, std::function<void(const Result &)> done);

    QPointer<MpvCore> core_;
    Timing timing_;
    QString filePath_;
    // The file the user chose in the save dialog: later saves go there
    // without asking. A file the editor opened by itself is never written
    // before the user has chosen it.
    QString chosenPath_;
    TextFileFormat fileFormat_;
    // False after a file was refused unread: its form is not known.
    bool formatKnown_ = true;
    bool readLossy_ = false;
    int syncOffset_ = 0;       // the engine's subtitle delay, as last set or reported
    PendingEcho offsetEcho_;   // this page's writes not yet reported back
    bool offsetSetHere_ = false; // the user set the offset on this page
    QString loadingPath_; // the file being read, until it has been swapped in
    // The playing subtitle last refused as too large: libmpv tells of the
    // same track more than once, and the file is not read again for each
    // telling, only once another subtitle has played in between.
    QString refusedPath_;

    QLabel *fileLabel_ = nullptr;
    QSpinBox *offsetSpin_ = nullptr;
    QPlainTextEdit *editor_ = nullptr;
    QPushButton *reloadButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *applyButton_ = nullptr;
    QComboBox *encodingBox_ = nullptr;
    QTimer *savedNoticeTimer_ = nullptr;
};
