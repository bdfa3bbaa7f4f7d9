/*
 * Runs a speech-recognition server on the current media file and turns what it reports into a live
 * preview, a searchable subtitle history and SRT files. The constructor connects the SpeechServer
 * signals and the TranslationService answer handler, builds the settings and history pages, and
 * then starts a recogniser check. A run starts at setActive(true), where startProcess builds
 * serverArguments from the option fields and starts the server. Each recognised segment becomes an
 * Entry at the front of entries_ and may be queued for live Korean translation. The server's end
 * goes through onProcessFinished, which stops the run and writes the final status. Translation
 * answers find their callbacks through tickets in pendingTranslations_, and the history page
 * exports, copies or translates entries_ in time order.
 */
#include "tools/WhisperWidget.h"

#include "base/Redaction.h"
#include "engine/OutputFiles.h"
#include "kit/DialogParent.h"
#include "kit/SeenGate.h"
#include "platform/GpuName.h"
#include "tools/AudioWaveform.h"
#include "tools/ConfidenceGauge.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The language box's order and the codes the server gets.
const char *const kLanguageCodes[] = {"auto", "en", "ko", "ja", "zh", "es", "fr", "de",
                                      "it", "pt", "ru", "ar", "hi", "th", "vi"};
// Indexed by the model box's rows, in the same order; onModelChanged maps a row to one of these
// names, so a row added to the box without a name here is ignored.
const char *const kModels[] = {"base", "medium", "large-v3"};

// showButtonState switches between these two texts, together with the object names btnStart and
// btnStop that pick the button's colours in the panel style.
const QString kStartText = QStringLiteral("▶  시작");
const QString kStopText = QStringLiteral("■  중지");
// Shown on the translate button whenever no translation is out; restoreTranslateButton puts it
// back after every answer.
const QString kTranslateText = QStringLiteral("🌐 자동 번역");
const QString kSrtFilter = QStringLiteral("SRT 자막 (*.srt)");
// Shared by showSaveFailure and refusedAsMediaFile, so every failed subtitle write carries the
// same title.
const QString kSaveFailedTitle = QStringLiteral("저장 실패");
const QString kTranslateFailedTitle = QStringLiteral("번역 실패");

// From this page width on, the settings page's three parts stand side by side.
constexpr int kColumnsWidth = 860;

// Applied to the whole widget in the constructor. Its rules select by object name (#tab,
// #btnStart, #btnStop, #statVal, #preview and others), so the setObjectName calls below choose
// each widget's look.
const char *const kPanelStyle =
    "WhisperWidget { background: #141414; border-left: 1px solid #2a2a2a; }"
    "QWidget { color: #cccccc; font-family: 'Malgun Gothic', 'Noto Sans CJK KR'; font-size: 12px; }"
    "QPushButton#tab { background: transparent; border: none; border-bottom: 2px solid transparent;"
    " color: #666; font-size: 13px; padding: 8px 16px; }"
    "QPushButton#tab:checked { color: #00c8b4; border-bottom: 2px solid #00c8b4; }"
    "QPushButton#tab:hover:!checked { color: #aaa; }"
    "QLabel#gpuBadge { background: #1a2a1a; border: 1px solid #00c8b4; border-radius: 10px; color: #00c8b4;"
    " font-size: 10px; padding: 2px 8px; }"
    "QLabel#lbl { color: #888; font-size: 11px; }"
    "QComboBox { background: #1e1e1e; border: 1px solid #333; border-radius: 4px; color: #ccc;"
    " padding: 4px 8px; font-size: 12px; min-height: 28px; }"
    "QComboBox::drop-down { border: none; width: 20px; }"
    "QComboBox::down-arrow { border-top: 5px solid #888; border-left: 4px solid transparent;"
    " border-right: 4px solid transparent; margin-right: 6px; }"
    "QComboBox QAbstractItemView { background: #1e1e1e; border: 1px solid #333; color: #ccc;"
    " selection-background-color: #00c8b4; selection-color: #000; }"
    "QCheckBox { color: #ccc; font-size: 12px; spacing: 6px; }"
    "QCheckBox::indicator { width: 15px; height: 15px; border: 1px solid #555; border-radius: 3px;"
    " background: #1e1e1e; }"
    "QCheckBox::indicator:checked { background: #00c8b4; border-color: #00c8b4; }"
    "QCheckBox:disabled { color: #555; }"
    "QCheckBox::indicator:disabled { background: #161616; border-color: #333; }"
    "QProgressBar { background: #1e1e1e; border: none; border-radius: 3px; max-height: 6px; min-height: 6px; }"
    "QProgressBar::chunk { background: #00c8b4; border-radius: 3px; }"
    "QLabel#preview { background: #0e0e0e; border: 1px solid #2a2a2a; border-radius: 6px; color: #ffffff;"
    " font-size: 14px; font-weight: bold; padding: 10px 12px; min-height: 44px; }"
    "QLabel#previewConf { color: #00c8b4; font-size: 10px; }"
    "QPushButton#btnStop { background: #cc3333; color: #fff; font-size: 14px; font-weight: bold; border: none;"
    " border-radius: 6px; min-height: 42px; }"
    "QPushButton#btnStop:hover { background: #dd4444; }"
    "QPushButton#btnStart { background: #00c8b4; color: #000; font-size: 14px; font-weight: bold; border: none;"
    " border-radius: 6px; min-height: 42px; }"
    "QPushButton#btnStart:hover { background: #00ddc8; }"
    "QPushButton#btnStart:disabled { background: #1e1e1e; color: #555; border: 1px solid #333; }"
    "QLineEdit { background: #1e1e1e; border: 1px solid #333; border-radius: 4px; color: #ccc;"
    " padding: 6px 10px; font-size: 12px; }"
    "QLineEdit:focus { border-color: #00c8b4; }"
    "QPushButton#filterBtn { background: #1e1e1e; border: 1px solid #333; border-radius: 12px; color: #888;"
    " font-size: 11px; padding: 3px 12px; min-height: 24px; }"
    "QPushButton#filterBtn:checked { background: #00c8b4; border-color: #00c8b4; color: #000; font-weight: bold; }"
    "QListWidget { background: #0e0e0e; border: none; color: #ccc; font-size: 12px; outline: none; }"
    "QListWidget::item { padding: 7px 10px; border-bottom: 1px solid #1a1a1a; min-height: 26px; }"
    "QListWidget::item:selected { background: #1a2a28; }"
    "QListWidget::item:hover:!selected { background: #161616; }"
    "QPushButton#actionBtn { background: transparent; border: 1px solid #00c8b4; border-radius: 4px;"
    " color: #00c8b4; font-size: 12px; padding: 6px 14px; min-height: 32px; }"
    "QPushButton#actionBtn:hover { background: #0a2a28; }"
    "QFrame#sep { background: #2a2a2a; max-height: 1px; }"
    "QLabel#statVal { color: #00c8b4; font-size: 11px; font-weight: bold; }"
    "QLabel#statLbl { color: #555; font-size: 10px; }";

// Makes a label owned by parent and gives it the object name that the panel style keys on; the
// default "lbl" gives the small grey caption look.
QLabel *label(const QString &text, QWidget *parent, const char *objectName = "lbl")
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(objectName));
    return l;
}

} // namespace

// Only the interpreter list and the server script come from SpeechServer::installed; every other
// Config field keeps its default value.
WhisperWidget::Config WhisperWidget::defaultConfig()
{
    Config config;
    const SpeechServer::Programs programs = SpeechServer::installed();
    config.interpreters = programs.interpreters;
    config.serverScript = programs.script;
    return config;
}

// The server is built from the config's interpreters, script and check timeout, and is parented to
// this widget. A translation service passed in is used as given; only the one made here, when none
// is passed, is parented to the widget.
WhisperWidget::WhisperWidget(QWidget *parent, const Config &config, TranslationService *translation)
    : QWidget(parent)
    , config_(config)
    , server_(new SpeechServer({config.interpreters, config.serverScript, config.checkTimeoutMs}, this))
    , translation_(translation ? translation : new TranslationService(this))
{
    // waveform_ is set only by buildUi further down, so this callback must not run before buildUi
    // has finished.
    positionShown_ = new SeenGate(this, [this] { waveform_->setPosition(position_, duration_); });
    connect(server_, &SpeechServer::checked, this, &WhisperWidget::onCheckDone);
    connect(server_, &SpeechServer::recognised, this, &WhisperWidget::onRecognised);
    connect(server_, &SpeechServer::progressed, this, &WhisperWidget::showProgress);
    // Remembered for finishedStatus, which names the saved file when the run ends.
    connect(server_, &SpeechServer::saved, this, [this](const QString &path) { savedSrt_ = path; });
    connect(server_, &SpeechServer::saveFailed, this, &WhisperWidget::onSaveFailed);
    connect(server_, &SpeechServer::failedToStart, this, &WhisperWidget::onProcessError);
    connect(server_, &SpeechServer::finished, this, &WhisperWidget::onProcessFinished);
    // take removes the pending entry, so each callback runs at most once. A ticket that is not
    // pending gives an empty function, which the test skips.
    connect(translation_, &TranslationService::finished, this, [this](quint64 ticket, const Translation &result) {
        if (const TranslationDone done = pendingTranslations_.take(ticket))
            done(result);
    });
    // Each timeout adds one to elapsed_, and formatTime shows that count as seconds. With clockMs
    // at 1000, 75 ticks read "01:15".
    clock_.setInterval(config_.clockMs);
    connect(&clock_, &QTimer::timeout, this, [this] {
        ++elapsed_;
        elapsedLabel_->setText(formatTime(elapsed_));
    });
    // Without this attribute a plain QWidget subclass does not paint the background that the style
    // sheet gives WhisperWidget.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kPanelStyle));
    buildUi();
    // Comes after buildUi because the check writes to gpuBadge_ and status_, which buildUi
    // creates.
    checkWhisperAvailable();
}

WhisperWidget::~WhisperWidget() = default; // the server kills what still runs

// --- Layout ---------------------------------------------------------------

void WhisperWidget::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(42);
    header->setStyleSheet(QStringLiteral("background:#141414; border-bottom: 1px solid #2a2a2a;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    // Both tabs are checkable. Page 0 is settings and page 1 is history, in the order of the
    // addWidget calls below, and the click handlers switch by those indexes.
    auto *settingsTab = new QPushButton(QStringLiteral("설정"), header);
    auto *historyTab = new QPushButton(QStringLiteral("자막 히스토리"), header);
    for (QPushButton *tab : {settingsTab, historyTab}) {
        tab->setObjectName(QStringLiteral("tab"));
        tab->setCheckable(true);
        headerLayout->addWidget(tab);
    }
    settingsTab->setChecked(true);
    headerLayout->addStretch();
    // The GPU sits in the header: the settings page has no height to spare.
    headerLayout->addWidget(label(QStringLiteral("GPU"), header), 0, Qt::AlignVCenter);
    headerLayout->addSpacing(6);
    // Keeps this text until detectGpuName answers in checkWhisperAvailable.
    gpuBadge_ = label(QStringLiteral("감지 중..."), header, "gpuBadge");
    headerLayout->addWidget(gpuBadge_, 0, Qt::AlignVCenter);
    layout->addWidget(header);

    // The tab handlers switch pages by index, so the order of these two addWidget calls must match
    // them.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildSettingsPage());
    pages_->addWidget(buildHistoryPage());
    layout->addWidget(pages_, 1);

    // A checkable button toggles itself on every click, so a click on the tab already checked
    // would uncheck it. Setting both tabs explicitly keeps exactly one of them checked.
    connect(settingsTab, &QPushButton::clicked, this, [this, settingsTab, historyTab] {
        settingsTab->setChecked(true);
        historyTab->setChecked(false);
        pages_->setCurrentIndex(0);
    });
    connect(historyTab, &QPushButton::clicked, this, [this, settingsTab, historyTab] {
        settingsTab->setChecked(false);
        historyTab->setChecked(true);
        pages_->setCurrentIndex(1);
    });
}

QWidget *WhisperWidget::buildSettingsPage()
{
    auto *page = new QWidget(this);
    // The tool panel is low and wide: the options, the progress and the live
    // preview stand side by side, so the start button and the progress show
    // without scrolling; a narrow panel stacks them (resizeEvent).
    columns_ = new QBoxLayout(QBoxLayout::LeftToRight, page);
    columns_->setContentsMargins(14, 8, 14, 8);
    columns_->setSpacing(18);

    // Options and the start button.
    auto *options = new QVBoxLayout;
    options->setSpacing(0);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(8);
    auto *langColumn = new QVBoxLayout;
    langColumn->addWidget(label(QStringLiteral("언어"), page));
    // The rows follow kLanguageCodes one for one: row 0 is "auto" and row 2 (한국어) is "ko".
    // onLangChanged maps a row by its index, so a new language has to be added to both lists at
    // the same position.
    languageBox_ = new QComboBox(page);
    languageBox_->setObjectName(QStringLiteral("languageBox"));
    languageBox_->addItems({QStringLiteral("자동 감지"), QStringLiteral("영어"), QStringLiteral("한국어"),
                            QStringLiteral("일본어"), QStringLiteral("중국어"), QStringLiteral("스페인어"),
                            QStringLiteral("프랑스어"), QStringLiteral("독일어"), QStringLiteral("이탈리아어"),
                            QStringLiteral("포르투갈어"), QStringLiteral("러시아어"), QStringLiteral("아랍어"),
                            QStringLiteral("힌디어"), QStringLiteral("태국어"), QStringLiteral("베트남어")});
    // The box starts on "자동 감지", the language the server gets at first,
    // so what the page shows is what runs.
    languageBox_->setCurrentIndex(0);
    langColumn->addWidget(languageBox_);
    auto *modelColumn = new QVBoxLayout;
    modelColumn->addWidget(label(QStringLiteral("모델"), page));
    modelBox_ = new QComboBox(page);
    modelBox_->addItems({QStringLiteral("base (빠름)"), QStringLiteral("medium (권장)"), QStringLiteral("large-v3 (최고)")});
    // This is set before the connect calls below, so onModelChanged does not run for it and model_
    // keeps its own initial value. The two must agree for the model shown to be the model the
    // server gets.
    modelBox_->setCurrentIndex(1);
    modelColumn->addWidget(modelBox_);
    boxes->addLayout(langColumn, 1);
    boxes->addLayout(modelColumn, 1);
    options->addLayout(boxes);
    connect(languageBox_, &QComboBox::currentIndexChanged, this, &WhisperWidget::onLangChanged);
    connect(modelBox_, &QComboBox::currentIndexChanged, this, &WhisperWidget::onModelChanged);
    options->addSpacing(8);

    auto *checks1 = new QHBoxLayout;
    checks1->setSpacing(16);
    auto *translate = new QCheckBox(QStringLiteral("한국어 번역"), page);
    translate->setObjectName(QStringLiteral("translateCheck"));
    translate->setChecked(true);
    translate->setToolTip(QStringLiteral("인식한 줄을 자막 히스토리의 자동 번역과 같은 번역 API로 한국어로 옮겨 "
                                         "자막과 히스토리에 보여 줍니다"));
    auto *speaker = new QCheckBox(QStringLiteral("화자 구분"), page);
    speaker->setObjectName(QStringLiteral("speakerCheck"));
    // Neither recogniser here tells speakers apart; a box that did nothing
    // would look broken.
    speaker->setEnabled(false);
    speaker->setToolTip(QStringLiteral("화자 구분은 지원하지 않습니다: 사용하는 음성 인식기(faster-whisper, "
                                       "pocketsphinx)는 말한 사람을 구별하지 못합니다"));
    // Connected after setChecked(true) on both this box and the timestamps box, so those first
    // states never reach translate_ or timestamps_. The member defaults have to match the boxes.
    connect(translate, &QCheckBox::toggled, this, &WhisperWidget::onTranslateToggled);
    connect(speaker, &QCheckBox::toggled, this, &WhisperWidget::onSpeakerToggled);
    checks1->addWidget(translate);
    checks1->addWidget(speaker);
    checks1->addStretch();
    options->addLayout(checks1);
    options->addSpacing(4);

    auto *checks2 = new QHBoxLayout;
    checks2->setSpacing(16);
    auto *save = new QCheckBox(QStringLiteral("SRT 파일 저장"), page);
    save->setObjectName(QStringLiteral("saveCheck"));
    save->setToolTip(QStringLiteral("인식이 끝나면 인식한 자막을 영상 옆에 '이름.ai.srt'로 저장합니다 "
                                    "(있는 파일은 덮어쓰지 않고 '이름.ai.1.srt' 등 빈 이름을 씁니다)"));
    auto *timestamps = new QCheckBox(QStringLiteral("타임스탬프 포함"), page);
    timestamps->setObjectName(QStringLiteral("timestampsCheck"));
    timestamps->setChecked(true);
    timestamps->setToolTip(QStringLiteral("자막 히스토리의 '전체 복사'에서 각 줄 앞에 시작 시각을 붙입니다"));
    connect(save, &QCheckBox::toggled, this, &WhisperWidget::onSaveToggled);
    connect(timestamps, &QCheckBox::toggled, this, &WhisperWidget::onTimestampsToggled);
    checks2->addWidget(save);
    checks2->addWidget(timestamps);
    checks2->addStretch();
    options->addLayout(checks2);

    startButton_ = new QPushButton(kStartText, page);
    startButton_->setObjectName(QStringLiteral("btnStart"));
    // on is the opposite of the current state. When something is connected to toggleRequested, the
    // click only asks it and leaves the decision there; with no listener, the widget toggles
    // itself.
    connect(startButton_, &QPushButton::clicked, this, [this] {
        const bool on = !active_;
        if (isSignalConnected(QMetaMethod::fromSignal(&WhisperWidget::toggleRequested)))
            Q_EMIT toggleRequested(on);
        else
            setActive(on);
    });
    // The start button heads its column: in view in a low tool panel.
    options->insertWidget(0, startButton_);
    // Index 1 puts this spacing between the start button, inserted at index 0, and the option
    // boxes under it.
    options->insertSpacing(1, 8);
    options->addStretch();

    // Confidence, progress and the waveform.
    auto *progressSide = new QVBoxLayout;
    progressSide->setSpacing(0);
    auto *stats = new QHBoxLayout;
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(12);
    auto *gaugeColumn = new QVBoxLayout;
    auto *gaugeLabel = label(QStringLiteral("신뢰도 (평균)"), page);
    gaugeLabel->setAlignment(Qt::AlignCenter);
    gaugeColumn->addWidget(gaugeLabel);
    gauge_ = new ConfidenceGauge(page);
    gaugeColumn->addWidget(gauge_, 0, Qt::AlignHCenter);
    stats->addLayout(gaugeColumn);
    auto *progressColumn = new QVBoxLayout;
    progressColumn->addWidget(label(QStringLiteral("처리 진행률"), page));
    auto *progressRow = new QHBoxLayout;
    // Holds the whole percent from showProgress. The bar's text is hidden because percentLabel_
    // shows the same number.
    progress_ = new QProgressBar(page);
    progress_->setObjectName(QStringLiteral("whisperProgress"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progressRow->addWidget(progress_, 1);
    percentLabel_ = label(QStringLiteral("0%"), page, "statVal");
    progressRow->addWidget(percentLabel_);
    progressColumn->addLayout(progressRow);
    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    grid->addWidget(label(QStringLiteral("경과 시간"), page), 0, 0);
    elapsedLabel_ = label(formatTime(0), page, "statVal");
    grid->addWidget(elapsedLabel_, 0, 1);
    grid->addWidget(label(QStringLiteral("남은 시간"), page), 1, 0);
    // "--:--" means the time left is not known. resetProgress and a stopped or failed run put it
    // back.
    remainingLabel_ = label(QStringLiteral("--:--"), page, "statVal");
    grid->addWidget(remainingLabel_, 1, 1);
    progressColumn->addLayout(grid);
    progressColumn->addStretch();
    stats->addLayout(progressColumn, 1);
    progressSide->addLayout(stats);
    progressSide->addSpacing(10);
    progressSide->addWidget(label(QStringLiteral("오디오 파형"), page));
    progressSide->addSpacing(3);
    waveform_ = new AudioWaveform(page);
    progressSide->addWidget(waveform_);
    // Connects a signal to a signal: a seek asked for on the waveform goes straight out as
    // seekToSubtitle, as a history double-click does.
    connect(waveform_, &AudioWaveform::seekRequested, this, &WhisperWidget::seekToSubtitle);
    progressSide->addStretch();

    // The line just recognised, and the status.
    auto *previewSide = new QVBoxLayout;
    previewSide->setSpacing(0);
    auto *previewRow = new QHBoxLayout;
    previewRow->setContentsMargins(0, 0, 0, 0);
    previewRow->addWidget(label(QStringLiteral("실시간 자막 미리보기"), page));
    previewRow->addStretch();
    previewConf_ = label(QStringLiteral("신뢰도 -"), page, "previewConf");
    previewConf_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    previewRow->addWidget(previewConf_);
    previewSide->addLayout(previewRow);
    previewSide->addSpacing(4);
    // Shows the newest recognised line. A live Korean translation of that same line replaces it
    // when it arrives.
    preview_ = label(QString(), page, "preview");
    preview_->setWordWrap(true);
    preview_->setAlignment(Qt::AlignCenter);
    previewSide->addWidget(preview_);
    // What the run is doing, how it ended, or why it cannot start; the
    // column beside the button has the room for a longer message.
    previewSide->addSpacing(8);
    // Its text is read back by statusText, and applyLiveTranslation appends its note to it.
    status_ = label(QString(), page);
    status_->setObjectName(QStringLiteral("whisperStatus"));
    status_->setWordWrap(true);
    previewSide->addWidget(status_);
    previewSide->addStretch();

    columns_->addLayout(options, 1);
    columns_->addLayout(progressSide, 1);
    columns_->addLayout(previewSide, 1);
    return page;
}

// The change has a dead band. At 880 pixels or more the columns stand side by side, below 860 they
// stack, and from 860 to 879 the current direction stays. A stacked page at 870 therefore stays
// stacked.
void WhisperWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Side by side from this width on; a margin keeps a scroll bar that
    // comes and goes with the change from switching it back.
    const int w = width();
    if (columns_->direction() == QBoxLayout::TopToBottom && w >= kColumnsWidth + 20)
        columns_->setDirection(QBoxLayout::LeftToRight);
    else if (columns_->direction() == QBoxLayout::LeftToRight && w < kColumnsWidth)
        columns_->setDirection(QBoxLayout::TopToBottom);
}

QWidget *WhisperWidget::buildHistoryPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(0);

    // The search and its filters share a row, as do the file actions and
    // the translation: the list keeps the height of a low tool panel.
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(6);
    auto *searchBox = new QLineEdit(page);
    searchBox->setPlaceholderText(QStringLiteral("🔍  자막 검색..."));
    connect(searchBox, &QLineEdit::textChanged, this, &WhisperWidget::onSearchChanged);
    filters->addWidget(searchBox, 1);
    filters->addSpacing(6);
    QList<QPushButton *> buttons;
    // The three buttons act as one exclusive group by hand. Their indexes 0, 1 and 2 are the
    // filters that refreshHistory knows: all, high confidence and low confidence.
    for (const QString &text : {QStringLiteral("전체"), QStringLiteral("높은 신뢰도"), QStringLiteral("낮은 신뢰도")}) {
        auto *button = new QPushButton(text, page);
        button->setObjectName(QStringLiteral("filterBtn"));
        button->setCheckable(true);
        buttons.append(button);
        filters->addWidget(button);
    }
    buttons.first()->setChecked(true);
    for (int i = 0; i < buttons.size(); ++i) {
        // Each lambda gets its own copy of buttons. The copy is taken after the first loop has
        // filled the list, so every copy holds all three buttons.
        connect(buttons.at(i), &QPushButton::clicked, this, [this, buttons, i] {
            for (int j = 0; j < buttons.size(); ++j)
                buttons.at(j)->setChecked(j == i);
            onFilterChanged(i);
        });
    }
    layout->addLayout(filters);
    layout->addSpacing(8);

    history_ = new QListWidget(page);
    history_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(history_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT seekToSubtitle(item->data(Qt::UserRole).toDouble()); });
    layout->addWidget(history_, 1);
    layout->addSpacing(8);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto *exportButton = new QPushButton(QStringLiteral("SRT 내보내기"), page);
    auto *copyButton = new QPushButton(QStringLiteral("전체 복사"), page);
    exportButton->setObjectName(QStringLiteral("actionBtn"));
    copyButton->setObjectName(QStringLiteral("actionBtn"));
    connect(exportButton, &QPushButton::clicked, this, &WhisperWidget::exportSRT);
    connect(copyButton, &QPushButton::clicked, this, &WhisperWidget::copyAll);
    actions->addWidget(exportButton);
    actions->addWidget(copyButton);
    actions->addSpacing(16);
    QHBoxLayout *translateRow = actions;
    auto *targetLabel = new QLabel(QStringLiteral("번역 언어:"), page);
    targetLabel->setStyleSheet(QStringLiteral("color:#888; font-size:11px;"));
    targetLabel->setFixedWidth(60);
    translateRow->addWidget(targetLabel);
    targetBox_ = new QComboBox(page);
    // The visible name and a language code stored as item data. translateSRT sends currentData as
    // the target, and proposedPath puts it in the file name, for example "_ja.srt".
    const std::pair<const char *, const char *> targets[] = {
        {"한국어", "ko"}, {"English", "en"}, {"日本語", "ja"}, {"中文", "zh"},
        {"Español", "es"}, {"Français", "fr"}, {"Deutsch", "de"}};
    for (const auto &[text, code] : targets)
        targetBox_->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    targetBox_->setStyleSheet(QStringLiteral(
        "QComboBox{background:#1e1e1e;border:1px solid #333;border-radius:3px;padding:3px 6px;color:#ccc;"
        "font-size:11px;}QComboBox::drop-down{border:none;}QComboBox QAbstractItemView{background:#1e1e1e;"
        "color:#ccc;}"));
    translateRow->addWidget(targetBox_);
    translateButton_ = new QPushButton(kTranslateText, page);
    translateButton_->setObjectName(QStringLiteral("actionBtn"));
    translateButton_->setStyleSheet(QStringLiteral(
        "QPushButton#actionBtn{background:#1a3a5c;color:#4fc3f7;border:1px solid #4fc3f7;border-radius:3px;"
        "padding:4px 12px;font-size:11px;}QPushButton#actionBtn:hover{background:#1e4a6e;}"
        "QPushButton#actionBtn:disabled{background:#1a1a1a;color:#444;border-color:#333;}"));
    connect(translateButton_, &QPushButton::clicked, this, &WhisperWidget::translateSRT);
    translateRow->addWidget(translateButton_);
    auto *note = new QLabel(QStringLiteral("LibreTranslate API 사용"), page);
    note->setStyleSheet(QStringLiteral("color:#444; font-size:10px;"));
    translateRow->addWidget(note);
    translateRow->addStretch();
    layout->addLayout(actions);
    return page;
}

// --- Recogniser check -----------------------------------------------------

void WhisperWidget::checkWhisperAvailable()
{
    // Both outside answers arrive later; the page is usable meanwhile.
    detectGpuName(this, [this](const QString &name) {
        // An empty answer means no GPU name was found, and the badge then reads "CPU 모드".
        gpuBadge_->setText(name.isEmpty() ? QStringLiteral("CPU 모드") : name);
    });
    // The GPU is asked on every call, but the recogniser is checked only when no check is running,
    // so repeated calls never start a second check.
    if (server_->isChecking())
        return;
    setStatus(QStringLiteral("음성 인식기를 확인하는 중..."));
    server_->check();
}

// An empty recogniser name means none was found. available_ is what lets startProcess go ahead,
// and availabilityChecked is emitted in every case.
void WhisperWidget::onCheckDone(const QString &recogniser)
{
    recogniser_ = recogniser;
    available_ = !recogniser.isEmpty();
    if (!available_) {
        // A later check does not enable the button again: the page was built
        // without a recogniser.
        startButton_->setText(QStringLiteral("faster-whisper 미설치"));
        startButton_->setEnabled(false);
        setStatus(QStringLiteral("음성 인식기가 없습니다. faster-whisper(Python 모듈) 또는 "
                                 "pocketsphinx(python3-pocketsphinx, pocketsphinx-en-us)를 설치하세요."));
        qWarning() << "[Whisper] 음성 인식기를 찾지 못했습니다";
    } else if (recogniser == SpeechServer::PocketSphinx) {
        setStatus(QStringLiteral("인식기: pocketsphinx (영어만 인식합니다. 한국어 등 다른 언어는 "
                                 "faster-whisper가 필요합니다)"));
    } else {
        setStatus(QStringLiteral("인식기: faster-whisper"));
    }
    Q_EMIT availabilityChecked(available_);
}

// --- Running the server ---------------------------------------------------

QStringList WhisperWidget::serverArguments() const
{
    // The option fields are read at the moment of the call. For example, file /v/a.mkv, model
    // medium, language auto, translation on and saving off give "--file /v/a.mkv --model medium
    // --language auto --translate".
    QStringList args{QStringLiteral("--file"), currentFile_, QStringLiteral("--model"), model_,
                     QStringLiteral("--language"), language_};
    if (translate_)
        args << QStringLiteral("--translate");
    if (saveSrt_)
        args << QStringLiteral("--save-srt");
    return args;
}

// Does nothing when the state does not change. A start commits active_ only when startProcess
// succeeds, and activeChanged is emitted only for a real change, so a second stop, such as the one
// from onProcessFinished, is silent.
void WhisperWidget::setActive(bool on)
{
    if (on == active_)
        return;
    if (on && !startProcess())
        return; // the status says why; no clock runs for nothing
    active_ = on;
    if (on) {
        elapsed_ = 0;
        elapsedLabel_->setText(formatTime(0));
        clock_.start();
    } else {
        // The user stopped a server that was still working: the status must
        // not go on saying it recognises.
        const bool stoppedByUser = server_->isRunning();
        stopProcess();
        clock_.stop();
        if (stoppedByUser) {
            remainingLabel_->setText(QStringLiteral("--:--"));
            setStatus(QStringLiteral("음성 인식을 중지했습니다."));
        }
    }
    showButtonState();
    Q_EMIT activeChanged(on);
}

// The style rules select the button by object name, so after renaming it the style must be
// unpolished and polished again; without that the old colours stay.
void WhisperWidget::showButtonState()
{
    startButton_->setObjectName(active_ ? QStringLiteral("btnStop") : QStringLiteral("btnStart"));
    startButton_->setText(active_ ? kStopText : kStartText);
    startButton_->style()->unpolish(startButton_);
    startButton_->style()->polish(startButton_);
}

// The checks run in order: a recogniser is known (with its own message while a check is still
// running), a file is set, the file is a regular file on disk, and the language fits PocketSphinx.
// For example, "ja" with PocketSphinx is refused, while "auto" goes through.
bool WhisperWidget::startProcess()
{
    if (!available_) {
        setStatus(server_->isChecking() ? QStringLiteral("음성 인식기를 확인하는 중입니다. 잠시 후 다시 시도하세요.")
                            : QStringLiteral("음성 인식기가 없어 시작할 수 없습니다."));
        return false;
    }
    if (currentFile_.isEmpty()) {
        setStatus(QStringLiteral("먼저 미디어 파일을 여세요."));
        return false;
    }
    // Any path that is not an existing regular file is refused here, a directory included.
    if (!QFileInfo(currentFile_).isFile()) {
        // A stream's address may carry a password or a token.
        setStatus(QStringLiteral("파일을 찾을 수 없습니다: ") + redactAddress(currentFile_));
        return false;
    }
    if (recogniser_ == SpeechServer::PocketSphinx && language_ != QLatin1String("auto") && language_ != QLatin1String("en")) {
        setStatus(QStringLiteral("pocketsphinx는 영어만 인식합니다. 이 언어는 faster-whisper가 필요합니다."));
        return false;
    }
    // Any server left over is stopped first. Then the state of one run is cleared (saved path,
    // save error, live-translation failure, translation note, line count and progress), so
    // finishedStatus reports only this run.
    stopProcess();
    savedSrt_.clear();
    saveError_.clear();
    liveFailed_ = false;
    translationNote_.clear();
    runLines_ = 0;
    resetProgress();
    // showProgress uses the time since this start to estimate how much time is left.
    runTime_.start();
    QString reason;
    // A false return makes setActive leave active_ false and the clock stopped.
    if (!server_->start(serverArguments(), &reason)) {
        qWarning() << "[Whisper] 음성 인식 서버를 시작할 수 없습니다:" << reason;
        setStatus(QStringLiteral("음성 인식 서버를 시작할 수 없습니다: ") + reason);
        return false;
    }
    // %1 is the recogniser name from the check, and %2 is the file name without its folder.
    setStatus(QStringLiteral("음성 인식 중 (%1): %2").arg(recogniser_, QFileInfo(currentFile_).fileName()));
    return true;
}

void WhisperWidget::stopProcess()
{
    server_->stop();
}

// Ignored when no run is active. setActive(false) may write its own stopped status first; the
// error set after it replaces that status.
void WhisperWidget::onProcessError(const QString &reason)
{
    if (!active_)
        return;
    qWarning() << "[Whisper] 음성 인식 서버를 시작할 수 없습니다:" << reason;
    setActive(false);
    setStatus(QStringLiteral("음성 인식 서버를 시작할 수 없습니다: ") + reason);
}

void WhisperWidget::onProcessFinished(int code, QProcess::ExitStatus status, const QString &why)
{
    // The status written below is set after setActive, so it replaces anything setActive wrote.
    setActive(false);
    if (status == QProcess::NormalExit && code == 0) {
        // The length comes from the server's total when it gave one, otherwise from the player's
        // duration. When both are zero, progressPercent returns -1 and the bar stays where it was.
        const double length = progressTotal_ > 0.0 ? progressTotal_ : duration_;
        showProgress(length, length);
        remainingLabel_->setText(formatTime(0));
        setStatus(finishedStatus());
    } else {
        remainingLabel_->setText(QStringLiteral("--:--"));
        qWarning() << "[Whisper] 음성 인식 서버가 실패했습니다, 종료 코드" << code << why;
        setStatus(QStringLiteral("음성 인식 서버가 오류로 끝났습니다 (코드 %1)").arg(code)
                  + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
}

// Returns nullopt for any line that SpeechServer::parseLine cannot read.
std::optional<WhisperWidget::Entry> WhisperWidget::parseLine(const QByteArray &line)
{
    const std::optional<SpeechServer::Segment> segment = SpeechServer::parseLine(line);
    if (!segment)
        return std::nullopt;
    return entryOf(*segment);
}

// Copies only the times, the text and the confidence; id and original keep their defaults, and
// onRecognised assigns the id.
WhisperWidget::Entry WhisperWidget::entryOf(const SpeechServer::Segment &segment)
{
    Entry entry;
    entry.startSec = segment.startSec;
    entry.endSec = segment.endSec;
    entry.text = segment.text;
    entry.confidence = segment.confidence;
    return entry;
}

// entries_ keeps the newest line first. Ids come from a counter that only grows, so an entry can
// be found later for its translation even after newer lines were prepended or the oldest one was
// dropped at kMaxEntries. runLines_ counts only the lines of the current run.
void WhisperWidget::onRecognised(const SpeechServer::Segment &segment)
{
    Entry entry = entryOf(segment);
    entry.id = ++nextId_;
    ++runLines_;
    entries_.prepend(entry);
    if (entries_.size() > kMaxEntries)
        entries_.removeLast();
    refreshHistory();
    preview_->setText(entry.text);
    previewConf_->setText(QStringLiteral("신뢰도 %1%").arg(entry.confidence));
    gauge_->setValue(entry.confidence);
    Q_EMIT subtitleGenerated(entry.text, entry.startSec, entry.endSec, entry.confidence);
    if (translatesLive()) {
        liveQueue_.append(entry.id);
        sendLiveTranslations();
    }
}

// Error codes named here get a Korean reason. Any other code uses the server's reason, or the code
// itself when the reason is empty. The result is kept for finishedStatus.
void WhisperWidget::onSaveFailed(const QString &code, const QString &reason)
{
    if (code == QLatin1String("EROFS"))
        saveError_ = QStringLiteral("읽기 전용 디스크입니다");
    else if (code == QLatin1String("EACCES") || code == QLatin1String("EPERM"))
        saveError_ = QStringLiteral("이 폴더에 쓸 권한이 없습니다");
    else if (code == QLatin1String("ENOSPC"))
        saveError_ = QStringLiteral("디스크 공간이 부족합니다");
    else if (code == QLatin1String("EEXIST"))
        saveError_ = QStringLiteral("비어 있는 파일 이름이 없습니다");
    else
        saveError_ = reason.isEmpty() ? code : reason;
}

// Returns -1 when total is zero, negative, NaN or infinite, or when done is not finite. Otherwise
// the result is clamped and truncated: 45 of 180 gives 25, and 200 of 180 gives 100.
int WhisperWidget::progressPercent(double done, double total)
{
    if (!(total > 0.0) || !std::isfinite(total) || !std::isfinite(done))
        return -1;
    return int(std::clamp(done / total * 100.0, 0.0, 100.0));
}

// The negated tests also reject NaN. Example: 30 seconds elapsed, 45 of 180 done, gives 30 × 135 /
// 45 = 90 seconds left. A done value past the total gives 0.
double WhisperWidget::remainingSeconds(double done, double total, double elapsed)
{
    // The rest at the pace so far; nothing to tell before anything was read.
    if (!(total > 0.0) || !(done > 0.0) || !(elapsed >= 0.0))
        return -1.0;
    const double left = elapsed * (total - std::min(done, total)) / done;
    return std::isfinite(left) ? std::max(0.0, left) : -1.0; // numbers too far apart tell nothing
}

// Once a positive total has been reported it is kept, and later calls with no total reuse it. The
// remaining time is rounded up, so 89.2 seconds shows "01:30". When runTime_ is not started, the
// estimate is -1 and the remaining-time label stays as it is.
void WhisperWidget::showProgress(double done, double total)
{
    // A server that cannot tell the length uses the player's.
    if (total > 0.0 && std::isfinite(total))
        progressTotal_ = total;
    const double length = progressTotal_ > 0.0 ? progressTotal_ : duration_;
    const int percent = progressPercent(done, length);
    if (percent < 0)
        return;
    progress_->setValue(percent);
    percentLabel_->setText(QStringLiteral("%1%").arg(percent));
    const double left = remainingSeconds(done, length, runTime_.isValid() ? runTime_.elapsed() / 1000.0 : -1.0);
    if (left >= 0.0)
        remainingLabel_->setText(formatTime(std::ceil(left)));
}

// Back to a zero bar and an unknown time left, for a new run.
void WhisperWidget::resetProgress()
{
    progressTotal_ = 0.0;
    progress_->setValue(0);
    percentLabel_->setText(QStringLiteral("0%"));
    remainingLabel_->setText(QStringLiteral("--:--"));
}

// Only one SRT line is added, in this order of precedence: the saved file name, then the save
// error, then the note that saving was asked for but no file was made. The translation note comes
// after it on its own line.
QString WhisperWidget::finishedStatus() const
{
    // This run's lines: the history also keeps those of earlier runs.
    QString status = QStringLiteral("음성 인식 완료: 자막 %1개").arg(runLines_);
    if (!savedSrt_.isEmpty())
        status += QStringLiteral("\nSRT 저장: ") + QFileInfo(savedSrt_).fileName();
    else if (!saveError_.isEmpty())
        status += QStringLiteral("\nSRT 파일을 저장할 수 없습니다: ") + saveError_;
    else if (saveSrt_)
        status += QStringLiteral("\n인식한 자막이 없어 SRT 파일을 만들지 않았습니다.");
    if (!translationNote_.isEmpty())
        status += QLatin1Char('\n') + translationNote_;
    return status;
}

// --- Options --------------------------------------------------------------

void WhisperWidget::onLangChanged(int idx)
{
    // An index outside the table, such as -1 when the box is emptied, leaves language_ unchanged.
    if (idx >= 0 && idx < int(std::size(kLanguageCodes)))
        language_ = QString::fromLatin1(kLanguageCodes[idx]);
}

void WhisperWidget::onModelChanged(int idx)
{
    if (idx >= 0 && idx < int(std::size(kModels)))
        model_ = QString::fromLatin1(kModels[idx]);
}

void WhisperWidget::onTranslateToggled(bool on) { translate_ = on; }
void WhisperWidget::onSaveToggled(bool on) { saveSrt_ = on; }
void WhisperWidget::onSpeakerToggled(bool on) { speakerSeparation_ = on; }
void WhisperWidget::onTimestampsToggled(bool on) { timestamps_ = on; }

// Only stored here. The file is read when the next run starts, so a file changed during a run does
// not affect that run.
void WhisperWidget::setCurrentFile(const QString &path)
{
    currentFile_ = path;
}

// duration_ is the fallback length for progress when the server gives none, and it is passed to
// the waveform through the gate.
void WhisperWidget::setDuration(double sec)
{
    duration_ = sec;
    positionShown_->request();
}

// The waveform follows playback only while the page can be seen; it shows
// the latest position when the page can be seen again.
void WhisperWidget::onPositionChanged(double sec)
{
    position_ = sec;
    positionShown_->request();
}

// --- History --------------------------------------------------------------

void WhisperWidget::onSearchChanged(const QString &text)
{
    search_ = text;
    refreshHistory();
}

void WhisperWidget::onFilterChanged(int filter)
{
    filter_ = filter;
    refreshHistory();
}

// Rebuilds the whole list from entries_ with repaints turned off. Filter 1 keeps confidence of 90
// and above, and filter 2 keeps values below 80, so a line at 85 appears only under "all". The
// search is a case-insensitive substring match. An item reads like "01:05  hello  87%".
void WhisperWidget::refreshHistory()
{
    history_->setUpdatesEnabled(false);
    history_->clear();
    for (const Entry &entry : std::as_const(entries_)) {
        if (!search_.isEmpty() && !entry.text.contains(search_, Qt::CaseInsensitive))
            continue;
        if ((filter_ == 1 && entry.confidence < 90) || (filter_ == 2 && entry.confidence >= 80))
            continue;
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2  %3%").arg(formatTime(entry.startSec), entry.text,
                                                                          QString::number(entry.confidence)));
        item->setForeground(ConfidenceGauge::bandColor(entry.confidence));
        item->setData(Qt::UserRole, entry.startSec);
        if (!entry.original.isEmpty())
            item->setToolTip(QStringLiteral("원문: ") + entry.original);
        history_->addItem(item);
    }
    history_->setUpdatesEnabled(true);
}

// Truncates to whole seconds and shows negative, NaN or infinite input as zero. 65 gives "01:05",
// while 3725.9 gives "1:02:05" (hours are not padded).
QString WhisperWidget::formatTime(double sec)
{
    const long long s = (std::isfinite(sec) && sec > 0) ? (long long)std::min(sec, 1e12) : 0;
    const long long h = s / 3600;
    const long long m = (s % 3600) / 60;
    const long long r = s % 60;
    if (h <= 0)
        return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0'));
}

// Rounds to milliseconds: 3725.4567 becomes 3725457 ms, shown as "01:02:05,457".
QString WhisperWidget::formatSrtTime(double sec)
{
    // SRT has no negative times; nonsense stays at zero.
    const long long t = (std::isfinite(sec) && sec > 0) ? std::llround(std::min(sec, 1e12) * 1000.0) : 0;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(t / 3600000, 2, 10, QLatin1Char('0'))
        .arg(t / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(t / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(t % 1000, 3, 10, QLatin1Char('0'));
}

// Cues are numbered from 1 in the order of the list, so callers pass a list sorted by time. An
// empty list gives empty bytes.
QByteArray WhisperWidget::srtBytes(const QList<Entry> &entries)
{
    // CR LF line ends, as the files the player has always written.
    QString text;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        text += QString::number(i + 1) + QStringLiteral("\r\n") + formatSrtTime(entry.startSec)
                + QStringLiteral(" --> ") + formatSrtTime(entry.endSec) + QStringLiteral("\r\n") + entry.text
                + QStringLiteral("\r\n\r\n");
    }
    return text.toUtf8();
}

// --- Export, copy, translation --------------------------------------------

namespace {

// Takes its own copy, so entries_ keeps its newest-first order. The sort is stable, so lines with
// the same start time keep their order relative to each other.
QList<WhisperWidget::Entry> inTimeOrder(QList<WhisperWidget::Entry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WhisperWidget::Entry &a, const WhisperWidget::Entry &b) { return a.startSec < b.startSec; });
    return entries;
}

} // namespace

void WhisperWidget::showSaveFailure(const QString &path, const QString &reason)
{
    showMessage(true, kSaveFailedTitle, QStringLiteral("파일을 저장할 수 없습니다:\n") + path + QStringLiteral("\n") + reason);
}

// Returns true after showing the warning, so callers simply return.
bool WhisperWidget::refusedAsMediaFile(const QString &path)
{
    // The subtitles are never written over the file they were made from.
    if (!OutputFiles::sameFile(path, currentFile_))
        return false;
    showMessage(true, kSaveFailedTitle, QStringLiteral("재생 중인 파일에는 자막을 저장할 수 없습니다:\n") + path);
    return true;
}

// Keeps the name only up to its first dot: "/d/movie.part1.mkv" with ".srt" gives "/d/movie.srt".
// With no file, the result is empty and the dialog opens without a name.
QString WhisperWidget::proposedPath(const QString &suffix) const
{
    if (currentFile_.isEmpty())
        return {};
    const QFileInfo info(currentFile_);
    return info.absolutePath() + QLatin1Char('/') + info.fileName().section(QLatin1Char('.'), 0, 0) + suffix;
}

// savePrompt_, when set, takes the place of the file dialog. An empty path means the save was
// cancelled. writeWhole returns an empty string on success and a reason on failure.
void WhisperWidget::exportSRT()
{
    if (entries_.isEmpty()) {
        showMessage(false, QStringLiteral("SRT 내보내기"), QStringLiteral("자막 데이터가 없습니다."));
        return;
    }
    const QString title = QStringLiteral("SRT 자막 저장");
    const QString path = savePrompt_ ? savePrompt_(dialogParent(this), title, proposedPath(QStringLiteral(".srt")))
                                     : QFileDialog::getSaveFileName(dialogParent(this), title, proposedPath(QStringLiteral(".srt")), kSrtFilter);
    if (path.isEmpty() || refusedAsMediaFile(path))
        return;
    if (const QString failure = OutputFiles::writeWhole(path, srtBytes(inTimeOrder(entries_))); !failure.isEmpty()) {
        showSaveFailure(path, failure);
        return;
    }
    showMessage(false, QStringLiteral("SRT 내보내기 완료"),
                QStringLiteral("%1개 자막 항목을 저장했습니다:\n").arg(entries_.size()) + path);
}

// Walks entries_ from the end, so lines come oldest first in the order they arrived, not sorted by
// time. Search and filter are ignored. With timestamps on, a line reads "01:05  text".
void WhisperWidget::copyAll()
{
    QStringList lines;
    for (auto it = entries_.crbegin(); it != entries_.crend(); ++it)
        lines << (timestamps_ ? formatTime(it->startSec) + QStringLiteral("  ") + it->text : it->text);
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void WhisperWidget::translateSRT()
{
    if (entries_.isEmpty()) {
        showMessage(false, QStringLiteral("자동 번역"), QStringLiteral("번역할 자막 데이터가 없습니다."));
        return;
    }
    // Falls back to Korean ("ko") when no target box exists.
    const QString target = targetBox_ ? targetBox_->currentData().toString() : QStringLiteral("ko");
    translateButton_->setEnabled(false);
    translateButton_->setText(QStringLiteral("번역 중..."));
    // The lines as sent: new ones may arrive before the answer.
    const QList<Entry> sent = entries_;
    QStringList texts;
    for (const Entry &entry : sent)
        texts << entry.text;
    // The callback runs for every outcome and re-enables the button first, so a failed answer
    // never leaves the button disabled.
    requestTranslation(texts, target, [this, sent, target](const Translation &result) {
        restoreTranslateButton();
        saveTranslation(sent, result, target);
        Q_EMIT translationFinished();
    });
}

// The three failure outcomes show a message and return without saving anything.
void WhisperWidget::saveTranslation(const QList<Entry> &sent, const Translation &result, const QString &target)
{
    switch (result.outcome) {
    case Translation::Refused:
        showMessage(true, kTranslateFailedTitle,
                    QStringLiteral("번역 API 주소는 https여야 합니다 (http는 이 컴퓨터의 서버만 허용합니다):\n")
                        + result.detail);
        return;
    case Translation::NetworkError:
        showMessage(true, kTranslateFailedTitle,
                    QStringLiteral("번역 API 오류: ") + result.detail
                        + QStringLiteral("\n\nLibreTranslate 서버에 접속할 수 없습니다.\n설정에서 API URL을 확인하거나 "
                                         "나중에 다시 시도하세요."));
        return;
    case Translation::Unreadable:
        showMessage(true, kTranslateFailedTitle, QStringLiteral("번역 결과를 파싱할 수 없습니다."));
        return;
    case Translation::Done:
        break;
    }
    translatedEntries_ = sent;
    // Parts are paired with lines by position. With fewer parts than lines, the remaining lines
    // keep their recognised text, and extra parts are ignored.
    for (qsizetype i = 0; i < std::min(result.parts.size(), translatedEntries_.size()); ++i)
        translatedEntries_[i].text = result.parts.at(i).trimmed();

    const QString title = QStringLiteral("번역된 SRT 저장");
    const QString proposed = proposedPath(QLatin1Char('_') + target + QStringLiteral(".srt"));
    const QString path = savePrompt_ ? savePrompt_(dialogParent(this), title, proposed)
                                     : QFileDialog::getSaveFileName(dialogParent(this), title, proposed, kSrtFilter);
    if (path.isEmpty() || refusedAsMediaFile(path))
        return;
    // Written in time order, as every subtitle file must be.
    if (const QString failure = OutputFiles::writeWhole(path, srtBytes(inTimeOrder(translatedEntries_)));
        !failure.isEmpty())
        showSaveFailure(path, failure);
    else
        showMessage(false, QStringLiteral("번역 완료"),
                    QStringLiteral("%1개 자막을 %2로 번역하여 저장했습니다:\n").arg(translatedEntries_.size()).arg(target)
                        + path);
}

// The callback waits in pendingTranslations_ under its ticket until the service's finished signal
// brings the same ticket back.
void WhisperWidget::requestTranslation(const QStringList &texts, const QString &target, TranslationDone done)
{
    const quint64 ticket = ++nextTicket_;
    pendingTranslations_.insert(ticket, std::move(done));
    translation_->translate(ticket, texts, target);
}

std::optional<QStringList> WhisperWidget::translatedParts(const QByteArray &body)
{
    return TranslationService::translatedParts(body);
}

void WhisperWidget::restoreTranslateButton()
{
    translateButton_->setEnabled(true);
    translateButton_->setText(kTranslateText);
}

// liveFailed_ is cleared at each start, so a failure stops translation only for the run in which
// it happened.
bool WhisperWidget::translatesLive() const
{
    // Korean speech needs no Korean translation.
    return translate_ && language_ != QLatin1String("ko") && !liveFailed_;
}

void WhisperWidget::sendLiveTranslations()
{
    if (liveInFlight_ || liveQueue_.isEmpty())
        return;
    // All lines that came while the last request was out go in one request.
    QList<quint64> ids;
    QStringList texts;
    for (quint64 id : std::as_const(liveQueue_)) {
        // An id whose entry was already dropped past kMaxEntries is skipped, so ids and texts stay
        // paired by index.
        for (const Entry &entry : std::as_const(entries_)) {
            if (entry.id == id) {
                ids << id;
                texts << entry.text;
                break;
            }
        }
    }
    liveQueue_.clear();
    if (ids.isEmpty())
        return;
    liveInFlight_ = true;
    requestTranslation(texts, QStringLiteral("ko"), [this, ids](const Translation &result) {
        liveInFlight_ = false;
        applyLiveTranslation(ids, result);
        sendLiveTranslations();
    });
}

void WhisperWidget::applyLiveTranslation(const QList<quint64> &ids, const Translation &result)
{
    if (result.outcome != Translation::Done) {
        // One failure ends the translation of this run: every further line
        // would fail the same way. The lines stay as recognised.
        liveFailed_ = true;
        liveQueue_.clear();
        const QString why = result.outcome == Translation::Refused
            ? QStringLiteral("번역 API 주소는 https여야 합니다")
            : result.outcome == Translation::NetworkError ? result.detail
                                                          : QStringLiteral("번역 결과를 읽을 수 없습니다");
        qWarning() << "[Whisper] 한국어 번역 실패:" << why;
        // Said beside what the status says of the recognition, not over it.
        translationNote_ = QStringLiteral("한국어 번역 실패 (%1): 인식한 원문으로 표시합니다.").arg(why);
        // With an empty status the note stands alone; otherwise it goes on a new line under the
        // status. finishedStatus also adds it when the run ends.
        setStatus(status_->text().isEmpty() ? translationNote_ : status_->text() + QLatin1Char('\n') + translationNote_);
        return;
    }
    // Found once, before any text changes; a translated line counts as newest only when it is
    // still at the front of entries_.
    const quint64 newest = entries_.isEmpty() ? 0 : entries_.first().id;
    for (qsizetype i = 0; i < std::min(ids.size(), result.parts.size()); ++i) {
        const QString korean = result.parts.at(i).trimmed();
        // An empty translation leaves the recognised text in place.
        if (korean.isEmpty())
            continue;
        for (Entry &entry : entries_) {
            if (entry.id != ids.at(i))
                continue;
            // The recognised text is kept in original, which refreshHistory shows as the item's
            // tool tip.
            entry.original = entry.text;
            entry.text = korean;
            // Only the newest line is on screen; an older one's translation
            // must not replace it.
            if (entry.id == newest) {
                preview_->setText(entry.text);
                Q_EMIT subtitleTranslated(entry.text, entry.startSec, entry.endSec, entry.confidence);
            }
            break;
        }
    }
    refreshHistory();
}

// --- Messages -------------------------------------------------------------

QString WhisperWidget::statusText() const
{
    return status_->text();
}

// Emits statusChanged on every call, even when the text is the same.
void WhisperWidget::setStatus(const QString &msg)
{
    status_->setText(msg);
    Q_EMIT statusChanged(msg);
}

void WhisperWidget::showMessage(bool warning, const QString &title, const QString &text)
{
    // The last title and text are kept in fields even after the box is closed.
    lastMessageTitle_ = title;
    lastMessageText_ = text;
    // Opens without a nested event loop and deletes itself when closed.
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
                                QMessageBox::Ok, dialogParent(this));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Plain text keeps paths and server messages from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->open();
}
