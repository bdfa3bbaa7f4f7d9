// The catalogue page's construction, widgets and the state the main window
// pushes in. The catalogue itself (fetch, refresh, covers) is in
// OriginalsWidgetCatalogue.cpp, browse modes, chips, search and sorting in
// OriginalsWidgetFilters.cpp, and the list, selection and actions in
// OriginalsWidgetList.cpp.
#include "music/OriginalsWidget.h"

#include "engine/GuardedNetworkAccess.h"
#include "music/SongItemDelegate.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes a fixed-height pill button parented to the caller's widget. NoFocus keeps a click from
// taking keyboard focus away from the search edit or the list. The caller sets the button's style.
QPushButton *makePillButton(const QString &text, int height, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedHeight(height);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// PlainText means label text is always shown as typed and never read as rich text, even when it is
// set later from outside. The style comes in as a Latin-1 C string.
QLabel *makeLabel(const QString &text, const char *style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

// The action bar: the play actions and the saved-list actions in one row
// when the page is wide enough for both whole, and in two rows when it is
// not. Squeezed into one row, the buttons' texts were cut ("선택한 곡 재생
// (0", "YouTube 전체 듣") and the saved-list box slid under "재생".
class ActionBar : public QWidget
{
public:
    // The ctor runs fit() before any row is added, so it weighs only the margins. The rows that
    // buildActionBar adds are weighed on the next resize event.
    explicit ActionBar(QWidget *parent)
        : QWidget(parent)
        , rows_(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        // 28 px left and right, kMargin above and below. fit() counts kMargin twice when it sizes
        // the bar.
        rows_->setContentsMargins(28, kMargin, 28, kMargin);
        rows_->setSpacing(kRowGap);
        fit();
    }

    QBoxLayout *rows() const { return rows_; }

protected:
    // The bar is fitted again on every resize. fit() depends only on width and the rows' minimum
    // widths. A resize caused by its own setFixedHeight therefore keeps the width and gives the
    // same answer, so it does not bounce.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }

private:
    static constexpr int kMargin = 12;
    static constexpr int kRowGap = 8;
    // Matches the 34 px height of the action buttons and the saved-list box, which fill a row.
    static constexpr int kRowHeight = 34;

    // Each row's narrowest whole width, added up as one row would need it.
    int oneRowWidth() const
    {
        // Example: margins 28 + 28 = 56, rows at least 500 and 400 wide, spacing 8, so 56 + 500 +
        // 8 + 400 = 964. The bar then needs 964 px or more to stay on one row.
        const QMargins m = rows_->contentsMargins();
        int width = m.left() + m.right();
        for (int i = 0; i < rows_->count(); ++i)
            width += rows_->itemAt(i)->minimumSize().width() + (i > 0 ? rows_->spacing() : 0);
        return width;
    }

    void fit()
    {
        // The direction is switched on the same layout object, so the rows keep their order and
        // stretch factors whichever way they stack.
        const bool oneRow = width() >= oneRowWidth();
        rows_->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // In two-row mode each layout item is one row. max(1, …) keeps one row's height while the
        // bar is still empty.
        const int count = oneRow ? 1 : std::max(1, int(rows_->count()));
        // Two rows: 2*12 + 2*34 + 1*8 = 100 px. One row: 2*12 + 34 + 0 + 14 = 72 px.
        setFixedHeight(2 * kMargin + count * kRowHeight + (count - 1) * kRowGap + (oneRow ? 14 : 0));
    }

    // Installed as this widget's layout by the ctor, so the widget owns it.
    QBoxLayout *rows_;
};

} // namespace

OriginalsWidget::OriginalsWidget(QWidget *parent)
    : QWidget(parent)
    , currentCategory_(AllCategory)
{
    // The UI is built first because the pushed-state setters and the timers' slot use widgets made
    // here, such as rowPainter_ and repeatButton_.
    buildUi();
    setUpCatalogueAddress();
    // Parented to the page, so it is deleted with the page. No explicit delete is needed, and the
    // destructor stays defaulted.
    network_ = new GuardedNetworkAccess(this);
    setUpCoverCache();
    parsePool_ = new QThreadPool(this);
    parsePool_->setMaxThreadCount(1);

    // Refetches every refreshIntervalMs, 300000 ms by default. It starts counting at construction,
    // not at the first fetch.
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setInterval(timing_.refreshIntervalMs);
    connect(refreshTimer_, &QTimer::timeout, this, &OriginalsWidget::fetchSongs);
    refreshTimer_->start();
    // The first request is a single shot from the event loop rather than a call inside the ctor.
    // The creator can connect the signals and call setTiming before it runs.
    firstFetchTimer_ = new QTimer(this);
    firstFetchTimer_->setSingleShot(true);
    connect(firstFetchTimer_, &QTimer::timeout, this, &OriginalsWidget::fetchSongs);
    firstFetchTimer_->start(timing_.firstFetchDelayMs);
}

OriginalsWidget::~OriginalsWidget() = default;

void OriginalsWidget::setTiming(const Timing &timing)
{
    // start(ms) both sets the new interval and restarts the count from now. The next refresh is
    // therefore a full new interval away.
    timing_ = timing;
    refreshTimer_->start(timing_.refreshIntervalMs);
    // The first fetch is only rescheduled while it is still pending, so changing the timing after
    // it ran adds no extra fetch. Example: a firstFetchDelayMs of 0 set just after construction
    // fetches on the next event-loop pass.
    if (firstFetchTimer_->isActive())
        firstFetchTimer_->start(timing_.firstFetchDelayMs);
}

// --- Layout -------------------------------------------------------------------

void OriginalsWidget::buildUi()
{
    // The page-wide rule has no selector, so it applies to every descendant widget. Section sheets
    // below override it for their own parts.
    setStyleSheet(QStringLiteral("background: %1; color: %2;").arg(QStringLiteral("#0e0e0e"),
                                                                     QStringLiteral("#e0e0e0")));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(buildDiscoveryBar());
    // Stretch 1 gives all spare height to the list. The header, discovery bar and action bar keep
    // their own heights.
    root->addWidget(buildListFrame(), 1);
    root->addWidget(buildActionBar());

    // The toast is a child of the page but not in the layout, so it floats over the other widgets.
    // showToast places it each time it is shown.
    toastLabel_ = new QLabel(this);
    toastLabel_->setObjectName(QStringLiteral("originalsToast"));
    toastLabel_->setTextFormat(Qt::PlainText);
    toastLabel_->setStyleSheet(QStringLiteral(
        "background:#00D4B4;color:#06221E;border-radius:8px;padding:8px 16px;font-size:12px;"
        "font-weight:800;"));
    // Clicks fall through the toast to the list or buttons under it.
    toastLabel_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    toastLabel_->hide();
    toastLabel_->raise();
    toastTimer_ = new QTimer(this);
    toastTimer_->setSingleShot(true);
    // Each toast hides itself when the single-shot timer fires. showToast restarts the timer, so a
    // newer toast gets its full time.
    connect(toastTimer_, &QTimer::timeout, toastLabel_, &QLabel::hide);

    // "전체" stands in the chip bar while the first catalogue is on its way.
    rebuildCategoryChips();
}

QWidget *OriginalsWidget::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("originalsCatalogHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    // The QLabel rule lets the header colour show through the labels. Without it they would take
    // the page-wide background.
    header->setStyleSheet(QStringLiteral(
        "QWidget#originalsCatalogHeader{background:#0D1617;border-bottom:1px solid #203231;}"
        "QLabel{background:transparent;}"));
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(32, 22, 32, 16);
    layout->setSpacing(13);

    auto *row1 = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(makeLabel(QStringLiteral("QUENLARK ORIGINALS  ·  CURATED MUSIC"),
                                "color:#00D4B4;font-size:10px;font-weight:800;letter-spacing:1.5px;",
                                header));
    titles->addWidget(makeLabel(QStringLiteral("당신의 순간에 맞는 음악"),
                                "color:#F1F7F5;font-size:26px;font-weight:750;letter-spacing:-0.4px;",
                                header));
    titles->addWidget(makeLabel(
        QStringLiteral("장르와 상황으로 고르고, 선택한 곡만 바로 이어서 들을 수 있습니다."),
        "color:#8FA39F;font-size:12px;", header));
    // Stretch 1 on the titles pushes the status badge to the right edge, aligned with the top
    // title line.
    row1->addLayout(titles, 1);
    // Stays empty until setStatus fills it.
    statusLabel_ = makeLabel(QString(),
                             "color:#829793;font-size:11px;font-weight:700;padding:5px 9px;"
                             "background:#132221;border:1px solid #29423E;border-radius:9px;",
                             header);
    statusLabel_->setObjectName(QStringLiteral("originalsStatus"));
    row1->addWidget(statusLabel_, 0, Qt::AlignTop);
    layout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    row2->setSpacing(8);
    searchEdit_ = new QLineEdit(header);
    searchEdit_->setObjectName(QStringLiteral("originalsSearch"));
    searchEdit_->setPlaceholderText(QStringLiteral("제목, 아티스트, 태그 검색"));
    searchEdit_->setMinimumWidth(280);
    searchEdit_->setFixedHeight(36);
    searchEdit_->setStyleSheet(QStringLiteral(
        "QLineEdit{background:#101D1D;color:#EAF5F2;border:1px solid #2B4541;border-radius:8px;"
        "padding:0 12px;font-size:12px;}QLineEdit:focus{border-color:#00D4B4;background:#132524;}"));
    row2->addWidget(searchEdit_, 1);
    sortBox_ = new QComboBox(header);
    sortBox_->setObjectName(QStringLiteral("originalsSort"));
    // onSortChanged receives the item's index, so changing the order of these items changes which
    // sort each index selects.
    sortBox_->addItems({QStringLiteral("기본순"), QStringLiteral("제목순"), QStringLiteral("장르순"),
                        QStringLiteral("상황순"), QStringLiteral("밝은 곡"), QStringLiteral("잔잔한 곡")});
    sortBox_->setFixedSize(100, 36);
    sortBox_->setFocusPolicy(Qt::NoFocus);
    sortBox_->setStyleSheet(QStringLiteral(
        "QComboBox{background:#132221;color:#C9D9D5;border:1px solid #2B4541;border-radius:8px;"
        "padding:0 10px;font-size:11px;font-weight:600;}QComboBox:hover{border-color:#00D4B4;}"
        "QComboBox::drop-down{border:none;}"
        "QComboBox QAbstractItemView{background:#12201F;color:#EAF5F2;"
        "selection-background-color:#19564C;border:1px solid #34514C;}"));
    row2->addWidget(sortBox_);
    selectionModeButton_ = makePillButton(QStringLiteral("곡 선택"), 36, header);
    selectionModeButton_->setObjectName(QStringLiteral("originalsSelectionMode"));
    selectionModeButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#17322E;color:#D5F5EE;border:1px solid #3D665D;border-radius:8px;"
        "padding:0 13px;font-size:11px;font-weight:750;}"
        "QPushButton:hover{background:#00B89D;color:#06221E;border-color:#00D4B4;}"));
    row2->addWidget(selectionModeButton_);
    layout->addLayout(row2);

    // textChanged fires on every edit, typed or set in code, so filtering follows each keystroke.
    connect(searchEdit_, &QLineEdit::textChanged, this, &OriginalsWidget::onSearchChanged);
    // The connection is made after addItems. Selecting the first item while filling therefore does
    // not call onSortChanged.
    connect(sortBox_, &QComboBox::currentIndexChanged, this, &OriginalsWidget::onSortChanged);
    connect(selectionModeButton_, &QPushButton::clicked, this,
            &OriginalsWidget::onSelectionModeClicked);
    return header;
}

QWidget *OriginalsWidget::buildDiscoveryBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("originalsDiscoveryBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral(
        "QWidget#originalsDiscoveryBar{background:#0A1011;border-bottom:1px solid #1D2C2B;}"));
    auto *layout = new QVBoxLayout(bar);
    layout->setContentsMargins(32, 10, 32, 9);
    layout->setSpacing(7);

    auto *modes = new QHBoxLayout;
    modes->setSpacing(6);
    const QStringList names{QStringLiteral("전체 음악"), QStringLiteral("상황별"),
                            QStringLiteral("장르별")};
    // A button's position in names is its browse-mode number. browseButtons_ keeps the same order,
    // so browseButtons_[mode] is that mode's button.
    for (int mode = 0; mode < names.size(); ++mode) {
        QPushButton *button = makePillButton(names.at(mode), 28, bar);
        button->setObjectName(QStringLiteral("originalsBrowse%1").arg(mode));
        // mode is captured by value, so each button reports its own index rather than the loop's
        // final value.
        connect(button, &QPushButton::clicked, this, [this, mode] { onBrowseModeClicked(mode); });
        browseButtons_.append(button);
        modes->addWidget(button);
    }
    modes->addStretch();
    layout->addLayout(modes);

    chipScroll_ = new QScrollArea(bar);
    chipScroll_->setObjectName(QStringLiteral("originalsChipScroll"));
    chipScroll_->setFrameShape(QFrame::NoFrame);
    // Not resizable, so the chip bar keeps its own natural width and can scroll sideways instead
    // of squeezing the chips.
    chipScroll_->setWidgetResizable(false);
    chipScroll_->setFixedHeight(34);
    chipScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    // Created without a parent; setWidget hands it to the scroll area, which then owns it.
    chipBar_ = new QWidget;
    chipBar_->setObjectName(QStringLiteral("originalsChipBar"));
    chipBar_->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *chips = new QHBoxLayout(chipBar_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(5);
    chipScroll_->setWidget(chipBar_);
    layout->addWidget(chipScroll_);

    // Runs after browseButtons_ is filled, so every mode button gets its starting state.
    updateBrowseButtons();
    return bar;
}

QWidget *OriginalsWidget::buildListFrame()
{
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("originalsListFrame"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("QWidget#originalsListFrame{background:#0B1011;}"));
    auto *layout = new QVBoxLayout(frame);
    // No bottom margin, so the list runs down to the action bar's top border.
    layout->setContentsMargins(24, 12, 24, 0);
    layout->setSpacing(7);

    auto *hints = new QHBoxLayout;
    hints->addWidget(makeLabel(QStringLiteral("곡을 두 번 클릭하면 바로 재생합니다"),
                               "color:#637976;font-size:10px;", frame));
    hints->addStretch();
    hints->addWidget(makeLabel(QStringLiteral("선택 재생 · YouTube 연속 재생 지원"),
                               "color:#6F8A85;font-size:10px;", frame));
    layout->addLayout(hints);

    songList_ = new QListWidget(frame);
    songList_->setObjectName(QStringLiteral("originalsSongList"));
    songList_->setStyleSheet(QStringLiteral(
        "QListWidget{background:#0F1718;border:1px solid #1F3231;border-radius:10px;outline:none;"
        "padding:2px 0;}QListWidget::item{border:none;}"
        "QListWidget::item:selected{background:rgba(0,212,180,0.08);}"
        "QListWidget::item:hover{background:rgba(255,255,255,0.04);}"
        "QScrollBar:vertical{background:transparent;width:7px;}"
        "QScrollBar::handle:vertical{background:#2A403D;border-radius:3px;min-height:30px;}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"));
    // Mouse tracking delivers hover moves without a pressed button, which the hover style and the
    // delegate need to follow the pointer.
    songList_->setMouseTracking(true);
    songList_->setSelectionMode(QAbstractItemView::SingleSelection);
    songList_->setSpacing(0);
    // Uniform sizes let the view take one row's size for all rows, so every row the delegate
    // paints must be the same height.
    songList_->setUniformItemSizes(true);
    // Parented to the page rather than the list, and kept in rowPainter_ so setNowPlaying can
    // reach it.
    rowPainter_ = new SongItemDelegate(this);
    songList_->setItemDelegate(rowPainter_);
    layout->addWidget(songList_, 1);

    connect(songList_, &QListWidget::itemDoubleClicked, this, &OriginalsWidget::onItemDoubleClicked);
    connect(songList_, &QListWidget::itemSelectionChanged, this,
            &OriginalsWidget::onSelectionChanged);
    return frame;
}

QWidget *OriginalsWidget::buildActionBar()
{
    auto *bar = new ActionBar(this);
    bar->setObjectName(QStringLiteral("originalsActionContext"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral(
        "QWidget#originalsActionContext{background:#101A1A;border-top:1px solid #263B38;}"));
    auto *playRow = new QHBoxLayout;
    playRow->setSpacing(8);
    auto *listRow = new QHBoxLayout;
    listRow->setSpacing(8);
    // The play row gets stretch 1 in the shared layout, so spare width in one-row mode goes to it
    // and the saved-list row stays compact.
    bar->rows()->addLayout(playRow, 1);
    bar->rows()->addLayout(listRow);
    // The add lambda captures layout by reference, so pointing it at listRow below sends every
    // later button to the second row.
    QHBoxLayout *layout = playRow;

    // member is a reference to the pointer field, so each call both creates the button and stores
    // it in the page's member.
    const auto add = [&](QPushButton *&member, const QString &text, bool primary,
                         const char *objectName, void (OriginalsWidget::*slot)()) {
        member = makeActionButton(text, primary);
        member->setObjectName(QLatin1String(objectName));
        connect(member, &QPushButton::clicked, this, slot);
        layout->addWidget(member);
    };
    add(playAllButton_, QStringLiteral("현재 목록 재생"), true, "originalsPlayAll",
        &OriginalsWidget::onPlayAllClicked);
    add(playSelectedButton_, QStringLiteral("선택 재생 (0)"), false, "originalsPlaySelected",
        &OriginalsWidget::onPlaySelectedClicked);
    add(selectAllButton_, QStringLiteral("전체 선택"), false, "originalsSelectAll",
        &OriginalsWidget::onSelectAllClicked);
    add(clearSelectionButton_, QStringLiteral("선택 해제"), false, "originalsClearSelection",
        &OriginalsWidget::onClearSelectionClicked);
    add(youTubeButton_, QStringLiteral("YouTube 전체 듣기"), false, "originalsYouTube",
        &OriginalsWidget::onYouTubeClicked);
    // Replaces the secondary style that makeActionButton gave it.
    youTubeButton_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#472024;color:#FFEAEA;border:1px solid #93474C;border-radius:8px;"
        "padding:0 12px;font-size:11px;font-weight:800;}"
        "QPushButton:hover{background:#B92F3B;border-color:#EA6771;}"));
    // The play row's stretch comes after its buttons, keeping them at the left. The list row's
    // stretch comes before its buttons, pushing them to the right.
    playRow->addStretch();
    listRow->addStretch();
    layout = listRow;
    // repeatMode_ is still 0 at construction, so the button starts with the repeat-off text until
    // setRepeatMode pushes a mode.
    add(repeatButton_, repeatModeText(repeatMode_), false, "originalsRepeat",
        &OriginalsWidget::onRepeatModeClicked);
    add(savePlaylistButton_, QStringLiteral("목록 저장"), false, "originalsSavePlaylist",
        &OriginalsWidget::onSavePlaylistClicked);

    // Its minimum width of 150 counts toward the list row's minimum and so toward ActionBar's
    // one-row test.
    savedPlaylistBox_ = new QComboBox(bar);
    savedPlaylistBox_->setObjectName(QStringLiteral("originalsSavedPlaylists"));
    savedPlaylistBox_->setMinimumWidth(150);
    savedPlaylistBox_->setFixedHeight(34);
    savedPlaylistBox_->setFocusPolicy(Qt::NoFocus);
    // A placeholder at index 0. setSavedPlaylists replaces it with its own first item.
    savedPlaylistBox_->addItem(QStringLiteral("내 재생목록"));
    savedPlaylistBox_->setStyleSheet(QStringLiteral(
        "QComboBox{background:#111F1E;color:#B9CDCA;border:1px solid #314C47;border-radius:8px;"
        "padding:0 9px;font-size:11px;}QComboBox:hover{border-color:#00D4B4;}"
        "QComboBox::drop-down{border:none;}"
        "QComboBox QAbstractItemView{background:#12201F;color:#EAF5F2;"
        "selection-background-color:#19564C;border:1px solid #34514C;}"));
    listRow->addWidget(savedPlaylistBox_);

    // Added after the box, so the list row reads: repeat, save, saved-list box, play, delete.
    add(loadSavedButton_, QStringLiteral("재생"), false, "originalsLoadSaved",
        &OriginalsWidget::onLoadSavedPlaylistClicked);
    add(deleteSavedButton_, QStringLiteral("삭제"), false, "originalsDeleteSaved",
        &OriginalsWidget::onDeleteSavedPlaylistClicked);
    return bar;
}

QPushButton *OriginalsWidget::makeActionButton(const QString &text, bool primary)
{
    // Parented to the page at first; adding it to a bar row moves it into the action bar.
    QPushButton *button = makePillButton(text, 34, this);
    button->setStyleSheet(primary
        ? QStringLiteral("QPushButton{background:#00C7AA;color:#05231E;border:1px solid #5BE3D1;"
                         "border-radius:8px;padding:0 13px;font-size:11px;font-weight:800;}"
                         "QPushButton:hover{background:#38DDC4;}")
        : QStringLiteral("QPushButton{background:#152725;color:#C7DAD6;border:1px solid #314C47;"
                         "border-radius:8px;padding:0 11px;font-size:11px;font-weight:700;}"
                         "QPushButton:hover{border-color:#00D4B4;color:#EEFFFB;background:#19332F;}"));
    return button;
}

void OriginalsWidget::showToast(const QString &text)
{
    toastLabel_->setText(text);
    // adjustSize fits the label to the text before the position is worked out from its size.
    toastLabel_->adjustSize();
    // Centred horizontally, with its bottom 56 px above the page's bottom. Example: page 800 wide,
    // toast 200 wide gives x = 300. It is placed only when shown, so a resize while visible does
    // not move it.
    toastLabel_->move((width() - toastLabel_->width()) / 2,
                      height() - toastLabel_->height() - 56);
    toastLabel_->show();
    // Raised again on each show so it is drawn over the page's other children.
    toastLabel_->raise();
    toastTimer_->start(timing_.toastMs);
}

// --- Pushed state -------------------------------------------------------------

QString OriginalsWidget::repeatModeText(int mode)
{
    // Only 1 and 2 have their own texts. 0 and any other value, in range or not, show repeat off.
    switch (mode) {
    case 1:
        return QStringLiteral("🔁 전체 반복");
    case 2:
        return QStringLiteral("🔂 한 곡 반복");
    default:
        return QStringLiteral("🔁 반복 끔");
    }
}

void OriginalsWidget::setNowPlaying(const QString &url)
{
    nowPlayingUrl_ = url;
    // The delegate gets the address before the list is refilled, so the rebuilt rows are painted
    // with the new playing mark. The refill runs even when the address is unchanged.
    rowPainter_->setNowPlayingUrl(url);
    populateList();
}

void OriginalsWidget::setRepeatMode(int mode)
{
    repeatMode_ = mode;
    // Only the label changes. repeatModeRequested is not emitted here, so a pushed mode is never
    // sent back to the main window.
    repeatButton_->setText(repeatModeText(mode));
}

void OriginalsWidget::setSavedPlaylists(const QStringList &names)
{
    // The box emits no index or text signals while it is cleared and refilled. The blocker lifts
    // when the function returns.
    QSignalBlocker block(savedPlaylistBox_);
    // Read before clear(), which would lose the text the user had picked.
    const QString remembered = savedPlaylistBox_->currentText();
    savedPlaylistBox_->clear();
    savedPlaylistBox_->addItem(QStringLiteral("내 재생목록 선택"));
    for (const QString &name : names)
        savedPlaylistBox_->addItem(name);
    const int index = savedPlaylistBox_->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // index 0 is the placeholder and -1 means the name is gone, so both fall back to the
    // placeholder. Example: the box shows "Road" and names are ["Chill", "Road"], so "Road" at
    // index 2 stays selected.
    savedPlaylistBox_->setCurrentIndex(index > 0 ? index : 0);
}
