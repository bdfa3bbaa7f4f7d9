#pragma once

#include "online/SpeechServer.h"
#include "online/TranslationService.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AudioWaveform;
class ConfidenceGauge;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class SeenGate;

// The speech-to-text page of the tool panel. It runs our recognition server
// (SpeechServer) on the current media file, keeps the lines it recognises as
// a history, hands each new one to the video's caption overlay with its
// confidence, and writes them as SRT, optionally machine-translated through a
// LibreTranslate endpoint (TranslationService). Nothing here waits on the GUI
// thread: the recogniser check, the server and the translation are all
// asynchronous.
//
// With "한국어 번역" ticked, each recognised line is also sent (in batches,
// one request at a time) to the same translation endpoint the history page
// uses; the Korean text replaces the line's text when it arrives.
class WhisperWidget : public QWidget
{
    Q_OBJECT

public:
    struct Entry
    {
        double startSec = 0.0;
        double endSec = 0.0;
        QString text;
        int confidence = 0; // percent; not clamped
        QString original;   // the recognised text once `text` holds its translation
        quint64 id = 0;     // tells a line apart while its translation is on the way
    };

    // Where the server comes from (SpeechServer::Programs) and how long the
    // product waits; tests point it at their own programs and shorten the waits.
    struct Config
    {
        // Interpreters tried in order by the recogniser check; the first
        // that runs the server's check with a recogniser is used.
        QStringList interpreters;
        QString serverScript;
        int checkTimeoutMs = 10000; // per interpreter; a cold import is slow
        int clockMs = 1000;
    };
    static Config defaultConfig();

    static constexpr int kMaxEntries = 500;
    static constexpr int kDefaultConfidence = SpeechServer::DefaultConfidence;
    static inline const QString &SplitMarker = TranslationService::SplitMarker;

    // Translates through `translation` (one of its own when none is handed in).
    explicit WhisperWidget(QWidget *parent = nullptr, const Config &config = defaultConfig(),
                           TranslationService *translation = nullptr);
    ~WhisperWidget() override;

    void setCurrentFile(const QString &path);
    QString currentFile() const { return currentFile_; }
    bool isActive() const { return active_; }
    bool isAvailable() const { return available_; }
    bool isChecking() const { return server_->isChecking(); }
    // "faster-whisper", "pocketsphinx", or empty while none was found.
    QString recogniser() const { return recogniser_; }
    QString interpreter() const { return server_->interpreter(); }
    // Newest first.
    const QList<Entry> &entries() const { return entries_; }

    // The media's length, for the waveform's playhead and clicks.
    void setDuration(double sec);

    // The server's arguments for the current options (after the script).
    QStringList serverArguments() const;

    // One server line parsed (SpeechServer::parseLine).
    static std::optional<Entry> parseLine(const QByteArray &line);
    // "56%" style percent and the rough time left, from the seconds read of
    // the media, its length and the seconds the run has taken; -1 where it
    // cannot be told yet.
    static int progressPercent(double done, double total);
    static double remainingSeconds(double done, double total, double elapsed);
    // "mm:ss", or "h:mm:ss" from one hour on.
    static QString formatTime(double sec);
    // "hh:mm:ss,mmm", to the nearest millisecond.
    static QString formatSrtTime(double sec);
    // Numbered SRT blocks in the order given, CR LF line ends.
    static QByteArray srtBytes(const QList<Entry> &entries);
    // The translation service's answer (TranslationService::translatedParts).
    static std::optional<QStringList> translatedParts(const QByteArray &body);

    // Asks where a file goes (a save dialog by default); an empty answer
    // cancels. Tests answer without a dialog.
    using SavePrompt = std::function<QString(QWidget *parent, const QString &title, const QString &proposed)>;
    void setSavePrompt(SavePrompt prompt) { savePrompt_ = std::move(prompt); }

    // The last message box's title and text (what the user was told).
    QString lastMessageTitle() const { return lastMessageTitle_; }
    QString lastMessageText() const { return lastMessageText_; }
    // The status line under the start button.
    QString statusText() const;

public Q_SLOTS:
    void setActive(bool on);
    void onPositionChanged(double sec);

Q_SIGNALS:
    void subtitleGenerated(const QString &text, double startSec, double endSec, int confidence);
    void statusChanged(const QString &msg);
    void activeChanged(bool on);
    void seekToSubtitle(double sec);
    // The start button asks the owner to start or stop with the current
    // media; without a receiver the page does it on its own.
    void toggleRequested(bool on);
    // The recogniser check has finished (available or not).
    void availabilityChecked(bool available);
    // A translation request ended (its file written, cancelled or failed).
    void translationFinished();
    // The Korean text of the newest line has arrived ("한국어 번역"); the
    // caption shows it in place of the recognised text.
    void subtitleTranslated(const QString &text, double startSec, double endSec, int confidence);

private Q_SLOTS:
    void onProcessError(const QString &reason);
    void onProcessFinished(int code, QProcess::ExitStatus status, const QString &why);
    void onLangChanged(int idx);
    void onModelChanged(int idx);
    void onTranslateToggled(bool on);
    void onSaveToggled(bool on);
    void onSpeakerToggled(bool on);
    void onTimestampsToggled(bool on);
    void checkWhisperAvailable();
    void onSearchChanged(const QString &text);
    void onFilterChanged(int filter);
    void exportSRT();
    void copyAll();
    void translateSRT();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildUi();
    QWidget *buildSettingsPage();
    QWidget *buildHistoryPage();
    void onCheckDone(const QString &recogniser);
    bool startProcess();
    void stopProcess();
    void onRecognised(const SpeechServer::Segment &segment);
    static Entry entryOf(const SpeechServer::Segment &segment);
    void refreshHistory();
    void showButtonState();
    void setStatus(const QString &msg);
    void showMessage(bool warning, const QString &title, const QString &text);
    QString proposedPath(const QString &suffix) const;
    // True (and the user told) when `path` is the media file itself.
    // "파일을 저장할 수 없습니다" with the file and why.
    void showSaveFailure(const QString &path, const QString &reason);
    bool refusedAsMediaFile(const QString &path);
    void restoreTranslateButton();
    void onSaveFailed(const QString &code, const QString &reason);
    void showProgress(double done, double total);
    void resetProgress();
    QString finishedStatus() const;

    // One request to the translation endpoint with `texts`, answered with
    // the translated parts in the same order, or why there are none.
    using Translation = TranslationService::Result;
    using TranslationDone = std::function<void(const Translation &)>;
    void requestTranslation(const QStringList &texts, const QString &target, TranslationDone done);
    void saveTranslation(const QList<Entry> &sent, const Translation &result, const QString &target);
    // "한국어 번역" of the lines as they are recognised.
    bool translatesLive() const;
    void sendLiveTranslations();
    void applyLiveTranslation(const QList<quint64> &ids, const Translation &result);

    Config config_;
    QString language_ = QStringLiteral("auto");
    bool translate_ = true;
    QString model_ = QStringLiteral("medium");
    bool saveSrt_ = false;
    bool speakerSeparation_ = false;
    bool timestamps_ = true;
    SpeechServer *server_ = nullptr;
    TranslationService *translation_ = nullptr;
    QHash<quint64, TranslationDone> pendingTranslations_;
    quint64 nextTicket_ = 0;
    QString currentFile_;
    bool active_ = false;
    bool available_ = false;
    QString recogniser_;
    QList<Entry> entries_;
    int filter_ = 0;
    QString search_;
    double position_ = 0.0;
    double duration_ = 0.0;
    SeenGate *positionShown_ = nullptr; // holds the waveform's position while the page cannot be seen
    QTimer clock_;
    int elapsed_ = 0;
    QList<Entry> translatedEntries_;
    quint64 nextId_ = 0;
    int runLines_ = 0;           // lines the running (or last) server gave
    QList<quint64> liveQueue_;   // lines waiting for their translation request
    bool liveInFlight_ = false;
    bool liveFailed_ = false;    // the endpoint failed this run: lines stay as recognised
    QString translationNote_;    // why they did, for the status
    QElapsedTimer runTime_;
    double progressTotal_ = 0.0; // the media's length as the server last told it
    QString savedSrt_;
    QString saveError_;
    SavePrompt savePrompt_;
    QString lastMessageTitle_;
    QString lastMessageText_;

    // Widgets
    QStackedWidget *pages_ = nullptr;
    QBoxLayout *columns_ = nullptr;
    QLabel *gpuBadge_ = nullptr;
    QComboBox *languageBox_ = nullptr;
    QComboBox *modelBox_ = nullptr;
    ConfidenceGauge *gauge_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *percentLabel_ = nullptr;
    QLabel *remainingLabel_ = nullptr;
    QLabel *elapsedLabel_ = nullptr;
    AudioWaveform *waveform_ = nullptr;
    QLabel *previewConf_ = nullptr;
    QLabel *preview_ = nullptr;
    QPushButton *startButton_ = nullptr;
    QLabel *status_ = nullptr;
    QListWidget *history_ = nullptr;
    QComboBox *targetBox_ = nullptr;
    QPushButton *translateButton_ = nullptr;
};
