#include "tools/SubtitleEditorWidget.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/PrivateTemp.h"
#include "tools/ScrollingPage.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kNoFile = QStringLiteral("자막 파일 없음");

const QString kSmallButtonStyle = QStringLiteral(
    "QPushButton { background:#1e1e1e; color:#aaa; border:1px solid #2a2a2a;border-radius:3px; "
    "padding:2px 8px; font-size:10px; }QPushButton:hover { background:#2a2a2a; color:#fff; "
    "border-color:#00c8b4; }");
const QString kFileButtonStyle = QStringLiteral(
    "QPushButton { background:#1e1e1e; color:#aaa; border:1px solid #333;border-radius:4px; "
    "padding:4px 12px; font-size:11px; }QPushButton:hover { background:#2a2a2a; color:#fff; }");

// Subtitle files are stored with CR LF line ends, as the player has always
// written them; the editor itself works with line feeds.
QByteArray encodeForFile(const QString &text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return crlf.toUtf8();
}

} // namespace

SubtitleEditorWidget::SubtitleEditorWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
    buildUi();
    if (core_)
        connect(core_, &MpvCore::tracksChanged, this, &SubtitleEditorWidget::openPlayingSubtitle);
}

void SubtitleEditorWidget::buildUi()
{
    QWidget *content = scrollingPageContent(this);

    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("자막 편집기"), this);
    title->setStyleSheet(QStringLiteral("color:#00c8b4; font-weight:bold; font-size:12px;"));
    fileLabel_ = new QLabel(kNoFile, this);
    fileLabel_->setObjectName(QStringLiteral("subtitleFileLabel"));
    fileLabel_->setStyleSheet(QStringLiteral("color:#666; font-size:10px;"));
    fileLabel_->setWordWrap(false);
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileLabel_->setTextFormat(Qt::PlainText); // file names shown as they are
    top->addWidget(title);
    top->addSpacing(12);
    top->addWidget(fileLabel_, 1);
    layout->addLayout(top);

    auto *sync = new QHBoxLayout;
    auto *offsetCaption = new QLabel(QStringLiteral("싱크 오프셋:"), this);
    offsetCaption->setStyleSheet(QStringLiteral("color:#aaa; font-size:11px;"));
    offsetCaption->setFixedWidth(80);
    offsetSpin_ = new QSpinBox(this);
    offsetSpin_->setObjectName(QStringLiteral("syncOffset"));
    offsetSpin_->setRange(-30000, 30000);
    offsetSpin_->setValue(0);
    offsetSpin_->setSingleStep(100);
    offsetSpin_->setSuffix(QStringLiteral(" ms"));
    offsetSpin_->setToolTip(QStringLiteral("양수: 자막 늦춤 / 음수: 자막 앞당김"));
    offsetSpin_->setStyleSheet(QStringLiteral(
        "QSpinBox { background:#1e1e1e; color:#ccc; border:1px solid #333;border-radius:3px; "
        "padding:2px 6px; font-size:11px; }QSpinBox:hover { border-color:#00c8b4; }"));
    offsetSpin_->setFixedWidth(110);
    sync->addWidget(offsetCaption);
    sync->addWidget(offsetSpin_);
    sync->addSpacing(8);
    const struct
    {
        const char *text;
        int step;
    } steps[] = {{"-500ms", -500}, {"-100ms", -100}, {"+100ms", 100}, {"+500ms", 500}};
    for (const auto &s : steps) {
        auto *button = new QPushButton(QString::fromLatin1(s.text), this);
        button->setStyleSheet(kSmallButtonStyle);
        const int step = s.step;
        // The spin box keeps the sum within its range.
        connect(button, &QPushButton::clicked, this, [this, step] { offsetSpin_->setValue(offsetSpin_->value() + step); });
        sync->addWidget(button);
    }
    auto *reset = new QPushButton(QStringLiteral("리셋"), this);
    reset->setStyleSheet(kSmallButtonStyle);
    connect(reset, &QPushButton::clicked, this, [this] { offsetSpin_->setValue(0); });
    sync->addWidget(reset);
    sync->addStretch();
    layout->addLayout(sync);

    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("subtitleText"));
    editor_->setPlaceholderText(QStringLiteral(
        "자막 파일을 열면 여기에 내용이 표시됩니다.\n직접 편집 후 '적용'을 누르면 즉시 반영됩니다."));
    editor_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background:#0e0e0e; color:#ccc; border:1px solid #2a2a2a;border-radius:4px; "
        "font-family:'Consolas','D2Coding',monospace; font-size:11px;selection-background-color:#1565c0; }"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    editor_->setFont(mono);
    editor_->setMinimumHeight(160);
    layout->addWidget(editor_, 1);

    auto *bottom = new QHBoxLayout;
    reloadButton_ = new QPushButton(QStringLiteral("다시 불러오기"), this);
    saveButton_ = new QPushButton(QStringLiteral("파일로 저장"), this);
    applyButton_ = new QPushButton(QStringLiteral("적용 (MPV 재로드)"), this);
    reloadButton_->setStyleSheet(kFileButtonStyle);
    saveButton_->setStyleSheet(kFileButtonStyle);
    applyButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background:#00c8b4; color:#0e0e0e; border:none;border-radius:4px; padding:4px 16px; "
        "font-weight:bold; font-size:11px; }QPushButton:hover { background:#00e5cf; }"));
    bottom->addWidget(reloadButton_);
    bottom->addStretch();
    bottom->addWidget(saveButton_);
    bottom->addWidget(applyButton_);
    layout->addLayout(bottom);

    savedNoticeTimer_ = new QTimer(this);
    savedNoticeTimer_->setSingleShot(true);
    connect(savedNoticeTimer_, &QTimer::timeout, this, [this] {
        if (!filePath_.isEmpty())
            fileLabel_->setText(fileName());
    });

    connect(offsetSpin_, &QSpinBox::valueChanged, this, &SubtitleEditorWidget::onSyncOffsetChanged);
    connect(reloadButton_, &QPushButton::clicked, this, &SubtitleEditorWidget::onReloadSubtitle);
    connect(saveButton_, &QPushButton::clicked, this, &SubtitleEditorWidget::saveToFile);
    connect(applyButton_, &QPushButton::clicked, this, &SubtitleEditorWidget::onApplyEdit);
}

QString SubtitleEditorWidget::workingFilePath()
{
    return PrivateTemp::filePath(PrivateTemp::SubtitleEditFile);
}

QString SubtitleEditorWidget::fileName() const
{
    return QFileInfo(filePath_).fileName();
}

template <typename Result>
void SubtitleEditorWidget::runFileJob(std::function<Result()> work, std::function<void(const Result &)> done)
{
    setBusy(true);
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        setBusy(false);
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void SubtitleEditorWidget::setBusy(bool busy)
{
    // One file job at a time: a second apply or save waits for the click
    // that follows the first one's end.
    for (QPushButton *button : {reloadButton_, saveButton_, applyButton_})
        button->setEnabled(!busy);
}

void SubtitleEditorWidget::showWarning(const QString &title, const QString &text)
{
    // Modal without a nested event loop: the box closes itself.
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void SubtitleEditorWidget::onSyncOffsetChanged(int ms)
{
    syncOffset_ = ms;
    if (core_)
        core_->setProperty(MpvProperty::SubDelay, ms / 1000.0);
}

bool SubtitleEditorWidget::writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    // A file in a folder the user may not create files in is still written.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = encodeForFile(text);
    return file.write(bytes) == bytes.size() && file.commit();
}

bool SubtitleEditorWidget::writeWorkingCopy(const QString &path, const QString &text)
{
    if (path.isEmpty())
        return false;
    // Made anew each time: whatever sits at the name (the engine's copy of
    // an earlier apply, or a link someone planted) is replaced, never
    // written through.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const QByteArray bytes = encodeForFile(text);
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

void SubtitleEditorWidget::onApplyEdit()
{
    if (!core_ || editor_->document()->isEmpty())
        return;
    const QString path = workingFilePath();
    const QString text = editor_->toPlainText();
    runFileJob<bool>([path, text] { return writeWorkingCopy(path, text); },
                     [this, path](const bool &ok) {
                         if (!ok) {
                             showWarning(QStringLiteral("오류"), QStringLiteral("임시 파일 저장 실패"));
                             return;
                         }
                         if (!core_)
                             return;
                         core_->command({MpvCommand::SubRemove});
                         core_->command({MpvCommand::SubAdd, path, QStringLiteral("select")});
                         core_->setProperty(MpvProperty::SubDelay, syncOffset_ / 1000.0);
                         emit subtitleReloaded(path);
                     });
}

void SubtitleEditorWidget::saveToFile()
{
    if (!filePath_.isEmpty()) {
        writeTo(filePath_);
        return;
    }
    auto *dialog = new QFileDialog(this, QStringLiteral("자막 저장"), QString(),
                                   QStringLiteral("자막 파일 (*.srt *.ass *.ssa *.vtt);;SRT (*.srt);;"
                                                  "ASS/SSA (*.ass *.ssa);;VTT (*.vtt)"));
    dialog->setObjectName(QStringLiteral("subtitleSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (path.isEmpty())
            return;
        filePath_ = path;
        writeTo(path);
    });
    dialog->open();
}

void SubtitleEditorWidget::writeTo(const QString &path)
{
    const QString text = editor_->toPlainText();
    runFileJob<bool>([path, text] { return writeText(path, text); }, [this, path](const bool &ok) {
        if (!ok) {
            showWarning(QStringLiteral("저장 실패"), QStringLiteral("파일을 저장할 수 없습니다:\n") + path);
            return;
        }
        editor_->document()->setModified(false);
        if (path != filePath_)
            return;
        fileLabel_->setText(fileName() + QStringLiteral(" [저장됨]"));
        savedNoticeTimer_->start(timing_.savedNoticeMs);
    });
}

void SubtitleEditorWidget::onReloadSubtitle()
{
    if (!filePath_.isEmpty())
        loadFile(filePath_);
}

SubtitleEditorWidget::ReadResult SubtitleEditorWidget::readText(const QString &path)
{
    ReadResult result;
    QFile file(path);
    // Read as bytes: dropping carriage returns before decoding would tear
    // UTF-16 text apart.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return result;
    // A byte-order mark names the encoding; without one the text is UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decode(encoding.value_or(QStringConverter::Utf8));
    result.text = decode(bytes);
    result.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.ok = true;
    return result;
}

void SubtitleEditorWidget::loadFile(const QString &path)
{
    if (path.isEmpty()) {
        fileLabel_->setText(kNoFile);
        editor_->clear();
        return;
    }
    loadingPath_ = path;
    runFileJob<ReadResult>([path] { return readText(path); }, [this, path](const ReadResult &read) {
        if (loadingPath_ == path)
            loadingPath_.clear();
        if (!read.ok) {
            fileLabel_->setText(QStringLiteral("파일 열기 실패: ") + path);
            return;
        }
        editor_->setPlainText(read.text);
        editor_->document()->setModified(false);
        fileLabel_->setText(QFileInfo(path).fileName());
    });
}

void SubtitleEditorWidget::openPlayingSubtitle()
{
    if (!core_)
        return;
    const QString path = core_->property(MpvProperty::CurrentSubExternalFilename).toString();
    // Only a local file, and never the editor's own working copy; text the
    // user has changed is not replaced.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path == workingFilePath() || path == filePath_
        || path == loadingPath_ || editor_->document()->isModified())
        return;
    filePath_ = path;
    loadFile(path);
}

void SubtitleEditorWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    openPlayingSubtitle();
}
