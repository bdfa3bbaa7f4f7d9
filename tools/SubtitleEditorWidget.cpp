#include "tools/SubtitleEditorWidget.h"

#include "base/DisplayText.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/OutputFiles.h"
#include "engine/SubtitleBounds.h"
#include "kit/DialogParent.h"
#include "kit/ScrollingPage.h"
#include "platform/PlatformDefaults.h"
#include "platform/PrivateTemp.h"

#include <QComboBox>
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
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString kNoFile = QStringLiteral("자막 파일 없음");

const QString kEditorButtonStyle = QStringLiteral(
    "QPushButton { background:#1e1e1e; color:#aaa; border:1px solid #2a2a2a;border-radius:3px; "
    "padding:2px 8px; font-size:10px; }QPushButton:hover { background:#2a2a2a; color:#fff; "
    "border-color:#00c8b4; }");
const QString kFileButtonStyle = QStringLiteral(
    "QPushButton { background:#1e1e1e; color:#aaa; border:1px solid #333;border-radius:4px; "
    "padding:4px 12px; font-size:11px; }QPushButton:hover { background:#2a2a2a; color:#fff; }");

// The working copy the engine loads: UTF-8, which the engine takes whatever
// its code page, with CR LF line ends as subtitle files have.
QByteArray workingCopyBytes(const QString &text)
{
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return crlf.toUtf8();
}

// Text that never came from a file is saved as the player has always
// written subtitles: UTF-8 without a mark, CR LF line ends.
TextFileFormat newFileFormat()
{
    TextFileFormat format;
    format.lineEnd = TextFileFormat::LineEnd::CRLF;
    return format;
}

// The choices of the encoding box; the file's own form comes first.
enum EncodingChoice { KeepEncoding, SaveUtf8, SaveUtf8WithMark, SaveLegacy };

} // namespace

SubtitleEditorWidget::SubtitleEditorWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
    , fileFormat_(newFileFormat())
{
    buildUi();
    if (core_) {
        connect(core_, &MpvCore::tracksChanged, this, &SubtitleEditorWidget::openPlayingSubtitle);
        // The offset is the engine's subtitle delay, which the expert panel
        // and its keys change too and the next file resets: shown as it is.
        connect(core_, &MpvCore::subDelayChanged, this, &SubtitleEditorWidget::showEngineDelay);
        QPointer<SubtitleEditorWidget> self(this);
        // Asked before anything the user sets here: an answer that comes
        // after such a change is older than it and is not shown.
        core_->propertyAsync(QString::fromLatin1(MpvProperty::SubDelay), [self](const QVariant &seconds) {
            if (self && seconds.isValid() && !self->offsetSetHere_)
                self->showEngineDelay(seconds.toDouble());
        });
    }
}

void SubtitleEditorWidget::buildUi()
{
    QWidget *content = scrollingPageContent(this);
    // The panel's dark surface between the controls: the scroll area would
    // fill it with the light system colour.
    setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #111; }"));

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
        button->setStyleSheet(kEditorButtonStyle);
        const int step = s.step;
        // The spin box keeps the sum within its range.
        connect(button, &QPushButton::clicked, this, [this, step] { offsetSpin_->setValue(offsetSpin_->value() + step); });
        sync->addWidget(button);
    }
    auto *reset = new QPushButton(QStringLiteral("리셋"), this);
    reset->setStyleSheet(kEditorButtonStyle);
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

    auto *bottom = new QHBoxLayout;
    reloadButton_ = new QPushButton(QStringLiteral("다시 불러오기"), this);
    saveButton_ = new QPushButton(QStringLiteral("파일로 저장"), this);
    applyButton_ = new QPushButton(QStringLiteral("적용 (MPV 재로드)"), this);
    reloadButton_->setStyleSheet(kFileButtonStyle);
    saveButton_->setStyleSheet(kFileButtonStyle);
    applyButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background:#00c8b4; color:#0e0e0e; border:none;border-radius:4px; padding:4px 16px; "
        "font-weight:bold; font-size:11px; }QPushButton:hover { background:#00e5cf; }"));
    encodingBox_ = new QComboBox(this);
    encodingBox_->setObjectName(QStringLiteral("subtitleEncoding"));
    encodingBox_->setToolTip(QStringLiteral("저장할 때 쓸 문자 인코딩 (줄 끝은 파일 그대로)"));
    encodingBox_->addItem(QString(), KeepEncoding);
    encodingBox_->addItem(QStringLiteral("UTF-8"), SaveUtf8);
    encodingBox_->addItem(QStringLiteral("UTF-8 BOM"), SaveUtf8WithMark);
    encodingBox_->addItem(QString::fromLatin1(PlatformDefaults::legacyTextEncoding()), SaveLegacy);
    encodingBox_->setStyleSheet(QStringLiteral(
        "QComboBox { background:#1e1e1e; color:#aaa; border:1px solid #333;border-radius:4px; "
        "padding:3px 8px; font-size:11px; }QComboBox:hover { border-color:#00c8b4; }"));
    bottom->addWidget(reloadButton_);
    bottom->addStretch();
    bottom->addWidget(encodingBox_);
    bottom->addWidget(saveButton_);
    bottom->addWidget(applyButton_);
    // The file's buttons above its text: a low tool panel shows them, and
    // the text below scrolls.
    layout->addLayout(bottom);
    layout->addWidget(editor_, 1);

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
    showFormat();
}

void SubtitleEditorWidget::showFormat()
{
    // A file refused unread has no form anyone has seen.
    encodingBox_->setItemText(0, formatKnown_ ? QStringLiteral("원래 형식 (%1)").arg(fileFormat_.label())
                                              : QStringLiteral("원래 형식 (읽지 않음)"));
    QString tip = formatKnown_ ? fileFormat_.label() : QString();
    if (readLossy_)
        tip += QStringLiteral("\n이 인코딩으로 읽을 수 없는 바이트가 있어 �로 표시됩니다.");
    fileLabel_->setToolTip(filePath_.isEmpty() ? QString() : filePath_ + QLatin1Char('\n') + tip);
}

TextFileFormat SubtitleEditorWidget::formatForSaving() const
{
    TextFileFormat format = fileFormat_;
    switch (encodingBox_->currentData().toInt()) {
    case SaveUtf8:
        format.encoding = TextFileFormat::Encoding::Utf8;
        format.byteOrderMark = false;
        break;
    case SaveUtf8WithMark:
        format.encoding = TextFileFormat::Encoding::Utf8;
        format.byteOrderMark = true;
        break;
    case SaveLegacy:
        format.encoding = TextFileFormat::Encoding::Legacy;
        format.byteOrderMark = false;
        break;
    default:
        break;
    }
    return format;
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
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, dialogParent(this));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void SubtitleEditorWidget::onSyncOffsetChanged(int ms)
{
    syncOffset_ = ms;
    offsetSetHere_ = true;
    if (!core_)
        return;
    offsetEcho_.sent(ms);
    core_->setProperty(MpvProperty::SubDelay, ms / 1000.0);
}

void SubtitleEditorWidget::showEngineDelay(double seconds)
{
    const int ms = qRound(seconds * 1000.0);
    if (offsetEcho_.isOwnReport(ms))
        return;
    syncOffset_ = ms;
    const QSignalBlocker quiet(offsetSpin_);
    offsetSpin_->setValue(ms);
}

SubtitleEditorWidget::WriteResult SubtitleEditorWidget::writeBytes(const QString &path, const QByteArray &bytes)
{
    // Through a temporary file beside the target, which replaces it only
    // once it is complete: a full disk leaves the old file as it was.
    WriteResult result;
    result.reason = OutputFiles::writeWhole(path, bytes);
    result.ok = result.reason.isEmpty();
    return result;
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
    const QByteArray bytes = workingCopyBytes(text);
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
    // Only a file the user chose in the dialog is written without asking;
    // one the editor opened by itself (the playing subtitle) is proposed.
    if (!filePath_.isEmpty() && filePath_ == chosenPath_) {
        writeTo(filePath_);
        return;
    }
    askForTarget();
}

void SubtitleEditorWidget::askForTarget()
{
    auto *dialog = new QFileDialog(dialogParent(this), QStringLiteral("자막 저장"), QString(),
                                   QStringLiteral("자막 파일 (*.srt *.ass *.ssa *.vtt);;SRT (*.srt);;"
                                                  "ASS/SSA (*.ass *.ssa);;VTT (*.vtt)"));
    dialog->setObjectName(QStringLiteral("subtitleSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!filePath_.isEmpty()) {
        dialog->setDirectory(QFileInfo(filePath_).absolutePath());
        dialog->selectFile(QFileInfo(filePath_).fileName());
    }
    connect(dialog, &QFileDialog::fileSelected, this, &SubtitleEditorWidget::onTargetChosen);
    dialog->open();
}

void SubtitleEditorWidget::onTargetChosen(const QString &path)
{
    if (path.isEmpty())
        return;
    if (!core_) {
        filePath_ = chosenPath_ = path;
        writeTo(path);
        return;
    }
    // Never over the file that plays (the video chosen by mistake).
    QPointer<SubtitleEditorWidget> self(this);
    core_->propertyAsync(QString::fromLatin1(MpvProperty::Path), [self, path](const QVariant &playing) {
        if (!self)
            return;
        if (OutputFiles::sameFile(path, playing.toString())) {
            self->showWarning(QStringLiteral("저장 실패"),
                              QStringLiteral("재생 중인 파일에는 자막을 저장할 수 없습니다:\n") + path);
            return;
        }
        self->filePath_ = self->chosenPath_ = path;
        self->writeTo(path);
    });
}

void SubtitleEditorWidget::writeTo(const QString &path)
{
    const QString text = editor_->toPlainText();
    TextFileFormat format = formatForSaving();
    std::optional<QByteArray> bytes = TextFileCodec::encode(text, format);
    if (!bytes) {
        // A character the file's encoding cannot hold (an emoji in CP949):
        // the user decides whether the file becomes UTF-8.
        auto *box = new QMessageBox(
            QMessageBox::Question, QStringLiteral("인코딩 변경"),
            QStringLiteral("%1 인코딩으로 저장할 수 없는 글자가 있습니다.\nUTF-8로 저장할까요?")
                .arg(format.label().section(QStringLiteral(" · "), 0, 0)),
            QMessageBox::Save | QMessageBox::Cancel, dialogParent(this));
        box->setObjectName(QStringLiteral("subtitleEncodingQuestion"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this, path](int answer) {
            if (answer != QMessageBox::Save)
                return;
            encodingBox_->setCurrentIndex(encodingBox_->findData(SaveUtf8));
            writeTo(path);
        });
        box->open();
        return;
    }
    runFileJob<WriteResult>([path, written = *bytes] { return writeBytes(path, written); },
                            [this, path, format](const WriteResult &result) {
        if (!result.ok) {
            showWarning(QStringLiteral("저장 실패"),
                        QStringLiteral("파일을 저장할 수 없습니다:\n") + path + QStringLiteral("\n") + result.reason);
            return;
        }
        editor_->document()->setModified(false);
        if (path != filePath_)
            return;
        // The file is now in the form it was saved in.
        fileFormat_ = format;
        formatKnown_ = true;
        readLossy_ = false;
        encodingBox_->setCurrentIndex(0);
        showFormat();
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
    // A file over the limit is not read; of the rest no more than the limit
    // and one byte, so a file that grows meanwhile, or one without a size,
    // is caught too.
    if (file.size() > kMaxFileBytes) {
        result.tooLargeBytes = file.size();
        return result;
    }
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return result;
    if (bytes.size() > kMaxFileBytes) {
        result.tooLargeBytes = bytes.size();
        return result;
    }
    // Read as the engine reads subtitles, remembering the file's form.
    result.decoded = TextFileCodec::decode(bytes);
    result.ok = true;
    return result;
}

void SubtitleEditorWidget::loadFile(const QString &path)
{
    if (path.isEmpty()) {
        fileLabel_->setText(kNoFile);
        editor_->clear();
        fileFormat_ = newFileFormat();
        formatKnown_ = true;
        showFormat();
        return;
    }
    loadingPath_ = path;
    runFileJob<ReadResult>([path] { return readText(path); }, [this, path](const ReadResult &read) {
        if (loadingPath_ == path)
            loadingPath_.clear();
        if (read.tooLargeBytes > 0) {
            refuseLargeFile(path, read.tooLargeBytes);
            return;
        }
        if (!read.ok) {
            fileLabel_->setText(QStringLiteral("파일 열기 실패: ") + path);
            return;
        }
        editor_->setPlainText(read.decoded.text);
        editor_->document()->setModified(false);
        fileLabel_->setText(QFileInfo(path).fileName());
        if (path == filePath_) {
            fileFormat_ = read.decoded.format;
            formatKnown_ = true;
            readLossy_ = read.decoded.lossy;
            encodingBox_->setCurrentIndex(0);
            showFormat();
        }
    });
}

void SubtitleEditorWidget::refuseLargeFile(const QString &path, qint64 bytes)
{
    refusedPath_ = path;
    // The editor holds nothing of the file, and no later save or apply goes
    // to it without the user choosing it again.
    editor_->clear();
    editor_->document()->setModified(false);
    if (path == filePath_)
        filePath_.clear();
    if (path == chosenPath_)
        chosenPath_.clear();
    fileFormat_ = newFileFormat();
    formatKnown_ = false;
    readLossy_ = false;
    showFormat();
    const auto mb = [](qint64 n) { return QString::number(double(n) / (1 << 20), 'f', 1); };
    fileLabel_->setText(QStringLiteral("자막 파일이 너무 커서 편집기에서 열 수 없습니다 (%1 MB, 최대 %2 MB): %3")
                            .arg(mb(bytes), mb(kMaxFileBytes), DisplayText::clean(QFileInfo(path).fileName())));
}

void SubtitleEditorWidget::openPlayingSubtitle()
{
    if (!core_)
        return;
    // Asked without waiting: libmpv may be busy opening a file.
    QPointer<SubtitleEditorWidget> self(this);
    // A file libmpv shows through a bounded copy opens as the user's own.
    core_->propertyAsync(QString::fromLatin1(MpvProperty::CurrentSubExternalFilename),
                         [self](const QVariant &value) {
                             if (self)
                                 self->openSubtitle(SubtitleBounds::originalOf(value.toString()));
                         });
}

void SubtitleEditorWidget::openSubtitle(const QString &path)
{
    // Only a local file, and never the editor's own working copy; text the
    // user has changed is not replaced.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path == workingFilePath() || path == refusedPath_)
        return;
    refusedPath_.clear();
    if (path == filePath_ || path == loadingPath_ || editor_->document()->isModified())
        return;
    filePath_ = path;
    loadFile(path);
}

void SubtitleEditorWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    openPlayingSubtitle();
}
