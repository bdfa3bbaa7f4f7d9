/*
 * Runs a dialog that looks up subtitles for one video file, lets the user download one of them
 * into the video's folder, and optionally has it translated into Korean. The work passes through
 * four stages: search, result table, download, then translation or finishing. Each stage starts
 * with a call on the SubtitleDownloader and is picked up again in the slot for that downloader's
 * signal. Any stage that fails goes to onError, which leaves the dialog open so the user can try
 * again. The dialog accepts itself only after a download succeeds, and savedPath_ then names the
 * file that was produced.
 */
#include "web/SubtitleSearchDialog.h"

#include "base/DisplayText.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Style sheet for the whole dialog and its child widgets; buildUi adds smaller sheets for single
// widgets on top of it.
const QString DialogStyle = QStringLiteral(
    "QDialog { background: #111; color: #ddd; }"
    "QLabel { color: #ccc; background: transparent; }"
    "QTableWidget { background: #1a1a1a; color: #ddd; border: 1px solid #2a2a2a;  gridline-color: #222; "
    "selection-background-color: #1565c0; }"
    "QTableWidget::item { padding: 4px 8px; }"
    "QHeaderView::section { background: #0d0d0d; color: #888; border: none;  padding: 4px 8px; font-size: 11px; }"
    "QComboBox { background: #1e1e1e; color: #ddd; border: 1px solid #2a2a2a;  border-radius: 3px; "
    "padding: 4px 8px; }"
    "QComboBox::drop-down { border: none; }"
    "QPushButton { background: #1e1e1e; color: #ccc; border: 1px solid #2a2a2a;  border-radius: 3px; "
    "padding: 6px 16px; font-size: 12px; }"
    "QPushButton:hover { background: #2a2a2a; border-color: #4fc3f7; }"
    "QPushButton:pressed { background: #1565c0; }"
    "QPushButton:disabled { color: #444; }"
    "QProgressBar { background: #1a1a1a; border: 1px solid #2a2a2a; border-radius: 3px;  height: 6px; "
    "text-align: center; }"
    "QProgressBar::chunk { background: #1565c0; border-radius: 3px; }");

const QString CheckStyle = QStringLiteral(
    "QCheckBox { color: #aaa; font-size: 12px; }"
    "QCheckBox::indicator { width:14px; height:14px; border:1px solid #444; border-radius:2px; "
    "background:#1e1e1e; }"
    "QCheckBox::indicator:checked { background:#4fc3f7; border-color:#4fc3f7; }");

const QString DownloadStyle = QStringLiteral(
    "QPushButton { background: #1565c0; color: #fff; border: none; border-radius: 4px; padding: 7px 20px; "
    "font-size: 12px; font-weight: 600; }"
    "QPushButton:hover { background: #1976d2; }"
    "QPushButton:disabled { background: #1a1a1a; color: #444; }");

// Shared by buildUi and startSearch, so the label reads the same on the first search and on every
// repeated one.
const QString SearchingText = QStringLiteral("자막을 검색하는 중...");

} // namespace

// The downloader and the secret store get this dialog as their parent, so they are destroyed with
// it. The first search is not started here but in showEvent.
SubtitleSearchDialog::SubtitleSearchDialog(const QString &filePath, QWidget *parent)
    : QDialog(parent)
    , downloader_(new SubtitleDownloader(this))
    , secrets_(new SecretStore(this))
    , filePath_(filePath)
{
    setWindowTitle(QStringLiteral("자막 검색 — ") + DisplayText::clean(QFileInfo(filePath).fileName()));
    setMinimumSize(640, 400);
    setStyleSheet(DialogStyle);

    // The signals are connected before buildUi and before any search, so no answer from the
    // downloader can arrive unheard.
    connect(downloader_, &SubtitleDownloader::searchFinished, this, &SubtitleSearchDialog::onSearchFinished);
    connect(downloader_, &SubtitleDownloader::downloadFinished, this, &SubtitleSearchDialog::onDownloadFinished);
    connect(downloader_, &SubtitleDownloader::translateFinished, this, &SubtitleSearchDialog::onTranslateFinished);
    connect(downloader_, &SubtitleDownloader::errorOccurred, this, &SubtitleSearchDialog::onError);

    buildUi();
}

// Builds the widget tree top to bottom: a language row, an activity bar, a status line, the result
// table, the translate option and the action buttons.
void SubtitleSearchDialog::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto *languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(QStringLiteral("언어:"), this));
    languageCombo_ = new QComboBox(this);
    languageCombo_->setObjectName(QStringLiteral("subtitleLanguage"));
    // Each item's data holds the language codes sent to the search. "ko,en" is later split on the
    // comma into two codes.
    languageCombo_->addItem(QStringLiteral("한국어 (ko)"), QStringLiteral("ko"));
    languageCombo_->addItem(QStringLiteral("영어 (en)"), QStringLiteral("en"));
    languageCombo_->addItem(QStringLiteral("한국어 + 영어"), QStringLiteral("ko,en"));
    languageCombo_->addItem(QStringLiteral("일본어 (ja)"), QStringLiteral("ja"));
    languageCombo_->addItem(QStringLiteral("중국어 간체 (zh-CN)"), QStringLiteral("zh-CN"));
    languageRow->addWidget(languageCombo_);
    auto *searchAgain = new QPushButton(QStringLiteral("다시 검색"), this);
    searchAgain->setObjectName(QStringLiteral("subtitleSearchAgain"));
    // Empties the table and disables download before searching again, so a stale row cannot be
    // downloaded while the new search runs. results_ keeps its old value until onSearchFinished
    // replaces it.
    connect(searchAgain, &QPushButton::clicked, this, [this] {
        table_->setRowCount(0);
        downloadButton_->setEnabled(false);
        startSearch();
    });
    languageRow->addWidget(searchAgain);
    languageRow->addStretch();
    layout->addLayout(languageRow);

    progressBar_ = new QProgressBar(this);
    progressBar_->setFixedHeight(6);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; the first search starts in
    // this state.
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    layout->addWidget(progressBar_);

    statusLabel_ = new QLabel(SearchingText, this);
    statusLabel_->setObjectName(QStringLiteral("subtitleSearchStatus"));
    statusLabel_->setStyleSheet(QStringLiteral("color: #888; font-size: 11px; background: transparent;"));
    statusLabel_->setWordWrap(true);
    layout->addWidget(statusLabel_);

    // The five columns must match, in order, the cells list filled in onSearchFinished.
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("subtitleResults"));
    table_->setHorizontalHeaderLabels({QStringLiteral("파일명"), QStringLiteral("언어"), QStringLiteral("다운로드 수"),
                                       QStringLiteral("평점"), QStringLiteral("청각장애")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 5; ++column)
        table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setStyleSheet(table_->styleSheet()
                          + QStringLiteral("QTableWidget { alternate-background-color: #141414; }"));
    layout->addWidget(table_, 1);

    auto *translateRow = new QHBoxLayout;
    translateCheck_ = new QCheckBox(QStringLiteral("다운로드 후 한국어로 자동 번역"), this);
    translateCheck_->setObjectName(QStringLiteral("subtitleAutoTranslate"));
    translateCheck_->setToolTip(QStringLiteral("DeepL API 또는 파파고 API를 사용하여 \n다운로드된 자막을 한국어로 "
                                               "번역합니다.\n설정 → 자막 탭에서 API 키를 입력하세요."));
    translateCheck_->setStyleSheet(CheckStyle);
    translateRow->addWidget(translateCheck_);
    translateRow->addStretch();
    layout->addLayout(translateRow);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    downloadButton_ = new QPushButton(QStringLiteral("선택한 자막 다운로드"), this);
    downloadButton_->setObjectName(QStringLiteral("subtitleDownload"));
    downloadButton_->setStyleSheet(DownloadStyle);
    // Stays disabled until a search returns at least one result.
    downloadButton_->setEnabled(false);
    connect(downloadButton_, &QPushButton::clicked, this, &SubtitleSearchDialog::onDownloadClicked);
    buttonRow->addWidget(downloadButton_);
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    cancelButton_->setObjectName(QStringLiteral("subtitleCancel"));
    // Cancel only closes the dialog with reject; nothing here stops a request that is still
    // running.
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    buttonRow->addWidget(cancelButton_);
    layout->addLayout(buttonRow);
}

void SubtitleSearchDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // searchStarted_ makes sure hiding and showing the dialog again does not start a second
    // automatic search.
    if (searchStarted_)
        return;
    searchStarted_ = true;
    // After the dialog is on screen, so a message box of the first answer
    // has a visible dialog to sit on.
    QTimer::singleShot(0, this, &SubtitleSearchDialog::startSearch);
}

// Switches the bar to its indeterminate form while a request runs.
void SubtitleSearchDialog::setBusy()
{
    progressBar_->setRange(0, 0);
}

// With a range of 0 to 1, a value of 1 shows a full bar and 0 an empty one; onError uses 0.
void SubtitleSearchDialog::setDone(int value)
{
    progressBar_->setRange(0, 1);
    progressBar_->setValue(value);
}

void SubtitleSearchDialog::startSearch()
{
    setBusy();
    statusLabel_->setText(SearchingText);
    // The selected item's data is split on commas, so "ko" gives ["ko"] and "ko,en" gives ["ko",
    // "en"].
    const QStringList languages = languageCombo_->currentData().toString().split(QLatin1Char(','));
    downloader_->search(filePath_, languages);
}

void SubtitleSearchDialog::onSearchFinished(const QList<SubtitleResult> &results)
{
    setDone(1);
    // results_ is kept in row order, so the table's current row indexes straight into it in
    // onDownloadClicked.
    results_ = results;
    table_->setRowCount(0);
    // With no results, download stays disabled and only the language can be changed for another
    // try.
    if (results.isEmpty()) {
        statusLabel_->setText(QStringLiteral("검색 결과가 없습니다. 다른 언어로 시도해 보세요."));
        downloadButton_->setEnabled(false);
        return;
    }
    statusLabel_->setText(QStringLiteral("%1개의 자막을 찾았습니다.").arg(results.size()));
    table_->setRowCount(int(results.size()));
    for (int row = 0; row < results.size(); ++row) {
        const SubtitleResult &result = results.at(row);
        // A rating of zero or less is shown as "-"; a positive one gets one decimal, so 8 becomes
        // "8.0". The last cell is "CC" for hearing-impaired subtitles and empty otherwise.
        const QStringList cells = {
            result.fileName,
            result.language.toUpper(),
            QString::number(result.downloadCount),
            result.rating > 0 ? QString::number(result.rating, 'f', 1) : QStringLiteral("-"),
            result.hearingImpaired ? QStringLiteral("CC") : QString(),
        };
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // Every cell of a Korean result gets a highlight colour so those rows stand out.
            if (result.language == QLatin1String("ko"))
                item->setForeground(QColor(QStringLiteral("#4fc3f7")));
            table_->setItem(row, column, item);
        }
    }
    // Selecting the first row gives the download button a current row to use straight away.
    table_->selectRow(0);
    downloadButton_->setEnabled(true);
}

void SubtitleSearchDialog::onDownloadClicked()
{
    // currentRow is -1 when nothing is selected, and the upper bound guards against a table that
    // no longer matches results_; in both cases the click does nothing.
    const int row = table_->currentRow();
    if (row < 0 || row >= results_.size())
        return;
    // Disabled while the download runs so it cannot be started twice; onError enables it again.
    downloadButton_->setEnabled(false);
    setBusy();
    statusLabel_->setText(QStringLiteral("자막을 다운로드하는 중..."));
    // The subtitle is saved in the same folder as the video.
    downloader_->download(results_.at(row), QFileInfo(filePath_).absolutePath());
}

void SubtitleSearchDialog::onDownloadFinished(const QString &path)
{
    setDone(1);
    // Saved before translation starts, so savedPath_ already names the downloaded file if
    // translation never finishes.
    savedPath_ = path;
    if (!translateCheck_->isChecked()) {
        finishWithoutTranslation(path);
        return;
    }
    statusLabel_->setText(QStringLiteral("자막 번역 중... (DeepL/파파고 API 필요)"));
    translateWithStoredKeys(path);
}

void SubtitleSearchDialog::translateWithStoredKeys(const QString &path)
{
    // The keys are read now, so a key entered in the settings meanwhile counts.
    struct Keys
    {
        QString deepl;
        QString papagoSecret;
        // Counts the two outstanding secret reads. Each callback lowers it by one, and only the
        // second to arrive goes on.
        int pending = 2;
    };
    auto keys = std::make_shared<Keys>();
    // Captures keys by shared pointer so both callbacks share one Keys object for as long as
    // either of them is alive.
    auto oneRead = [this, keys, path] {
        if (--keys->pending > 0)
            return;
        // The Papago client id is kept in ordinary player settings rather than in the secret
        // store, and it is read only once both secrets are in.
        const QString papagoId =
            SettingKeys::PapagoClientId.read(SettingsStores::player()).trimmed();
        // Translation needs either a DeepL key or both halves of the Papago credentials. The
        // downloader receives all three values and can pick among them.
        if (!keys->deepl.isEmpty() || (!papagoId.isEmpty() && !keys->papagoSecret.isEmpty())) {
            downloader_->translate(path, QStringLiteral("ko"), keys->deepl, papagoId, keys->papagoSecret);
            return;
        }
        // Without usable keys the dialog still finishes as a plain download, accepting with the
        // untranslated file.
        finishWithoutTranslation(path);
    };
    // A failed read leaves that key empty, but it still counts towards pending, so the decision is
    // always made.
    secrets_->read(SecretStore::DeeplApiKey, this, [keys, oneRead](const SecretStore::Result &result) {
        if (result.ok)
            keys->deepl = result.value.trimmed();
        oneRead();
    });
    secrets_->read(SecretStore::PapagoClientSecret, this, [keys, oneRead](const SecretStore::Result &result) {
        if (result.ok)
            keys->papagoSecret = result.value.trimmed();
        oneRead();
    });
}

// Accepting right after setting the text closes the dialog; savedPath_ was set already in
// onDownloadFinished.
void SubtitleSearchDialog::finishWithoutTranslation(const QString &path)
{
    statusLabel_->setText(QStringLiteral("자막 다운로드 완료: ") + QFileInfo(path).fileName());
    accept();
}

void SubtitleSearchDialog::onTranslateFinished(const QString &translatedPath)
{
    // Replaces the downloaded path, so after acceptance savedPath() names the translated file.
    savedPath_ = translatedPath;
    statusLabel_->setText(QStringLiteral("번역 완료: ") + QFileInfo(translatedPath).fileName());
    accept();
}

void SubtitleSearchDialog::onError(const QString &msg)
{
    setDone(0);
    statusLabel_->setText(QStringLiteral("오류: ") + msg);
    // Download becomes available again only when there are results to pick from; this covers
    // errors in search, download and translation alike.
    downloadButton_->setEnabled(!results_.isEmpty());
    // Window-modal and not nested: the dialog's own loop keeps serving the
    // network while the box is up.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("자막 오류"), msg, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("subtitleErrorBox"));
    // The box deletes itself once closed, so the dialog keeps no pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
