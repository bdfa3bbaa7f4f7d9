/*
 * Hosts streaming services inside an embedded browser, behind a toolbar and above a one-line
 * status bar. The stack's page 0 is a scrollable start page of service cards and page 1 is
 * `host_`, the area the browser control is placed in, with `statusLabel_` floating over it. The
 * browser is created lazily: the first `navigateTo` keeps the address in `pendingAddress_` and
 * calls `startBrowser`, which after a delay has `BrowserControl::prepare` call `initWebView2`;
 * that creates the control, wires its signals and then loads the kept address. `eventFilter` turns
 * clicks on service cards into navigation and host resizes into `fitHost`, which keeps the label
 * and the browser bounds at the host's size.
 */
#include "web/OttWidget.h"

#include "platform/BrowserControl.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Item 0 of the picker, so service i of `services()` sits at picker index i + 1;
// `onServiceSelected` relies on that offset.
const QString kPickerPrompt = QStringLiteral("서비스 선택...");
const QString kAddressPlaceholder = QStringLiteral("URL 입력 또는 서비스 선택...");
// Shown over the host when the browser reports `pageStopped`; `reload` hides it again.
const QString kPageStoppedText = QStringLiteral("웹 페이지가 중단되었습니다.\n\n"
                                                "페이지가 너무 크거나 메모리를 너무 많이 사용했을 수 있습니다. "
                                                "새로고침하면 다시 엽니다.");
// Dynamic property that only service cards carry; `eventFilter` navigates for any watched object
// whose property is a non-empty string.
const char *const kServiceUrlProperty = "serviceUrl";
// Index into `services()` used by the quick-start button; it must point at the matching row if the
// table's order changes.
constexpr int kYoutubeRow = 3;

// A label of the start page in its own colour, pixel size and weight.
QLabel *startPageLabel(const QString &text, const QString &color, int pixelSize, int weight,
                    qreal letterSpacing = 0, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    // The plain number is cast onto Qt's 100–900 weight scale, so values between the named
    // weights, such as 750, are kept as given.
    font.setWeight(QFont::Weight(weight));
    // Spacing is set only when nonzero, so 0 leaves the font's own spacing; negative values
    // tighten the letters.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    label->setFont(font);
    return label;
}

} // namespace

// A function-local static built on first use and shared by the picker, the card grid, the
// quick-start button and `onServiceSelected`. Its order is what those callers go by: picker index
// minus one, grid cell i / 3, i % 3, and `kYoutubeRow`.
const QList<OttService> &OttWidget::services()
{
    static const QList<OttService> table = {
        {QStringLiteral("Netflix"), QStringLiteral("https://www.netflix.com/"), QStringLiteral("Dolby Atmos"),
         QStringLiteral("#1565c0"), QStringLiteral("N"), QStringLiteral("#e50914"), QStringLiteral("#1a0000"),
         QStringLiteral("Netflix")},
        {QStringLiteral("Disney+"), QStringLiteral("https://www.disneyplus.com/"), QStringLiteral("Dolby Atmos"),
         QStringLiteral("#1565c0"), QStringLiteral("D+"), QStringLiteral("#0063e5"), QStringLiteral("#00001a"),
         QStringLiteral("Disney+")},
        {QStringLiteral("Prime Video"), QStringLiteral("https://www.primevideo.com/"), QStringLiteral("Dolby Atmos"),
         QStringLiteral("#1565c0"), QStringLiteral("▶"), QStringLiteral("#00a8e0"), QStringLiteral("#00101a"),
         QStringLiteral("Amazon Prime")},
        {QStringLiteral("YouTube"), QStringLiteral("https://www.youtube.com/"), QStringLiteral("5.1 E-AC3"),
         QStringLiteral("#1b5e20"), QStringLiteral("▶"), QStringLiteral("#ff0000"), QStringLiteral("#1a0000"),
         QStringLiteral("YouTube")},
        {QStringLiteral("Wavve 웨이브"), QStringLiteral("https://www.wavve.com/"), QStringLiteral("5.1"),
         QStringLiteral("#1b5e20"), QStringLiteral("W"), QStringLiteral("#00b4b4"), QStringLiteral("#001a1a"),
         QStringLiteral("Wavve (웨이브)")},
        {QStringLiteral("Watcha 왓챠"), QStringLiteral("https://watcha.com/"), QStringLiteral("5.1"),
         QStringLiteral("#1b5e20"), QStringLiteral("W"), QStringLiteral("#e53935"), QStringLiteral("#1a0000"),
         QStringLiteral("Watcha (왓챠)")},
        {QStringLiteral("Tving 티빙"), QStringLiteral("https://www.tving.com/"), QStringLiteral("5.1"),
         QStringLiteral("#1b5e20"), QStringLiteral("T"), QStringLiteral("#e53935"), QStringLiteral("#1a0000"),
         QStringLiteral("Tving (티빙)")},
        {QStringLiteral("Coupang Play"), QStringLiteral("https://www.coupangplay.com/"), QStringLiteral("5.1"),
         QStringLiteral("#1b5e20"), QStringLiteral("▶"), QStringLiteral("#1565c0"), QStringLiteral("#00001a"),
         QStringLiteral("Coupang Play")},
        {QStringLiteral("Apple TV+"), QStringLiteral("https://tv.apple.com/"), QStringLiteral("Dolby Atmos"),
         QStringLiteral("#1565c0"), QString(), QStringLiteral("#f5f5f5"), QStringLiteral("#111111"),
         QStringLiteral("Apple TV+")},
    };
    return table;
}

OttWidget::OttWidget(QWidget *parent)
    : QWidget(parent)
{
    // Sets the dark base that every child inherits unless it sets a style of its own.
    setStyleSheet(QStringLiteral("QWidget { background: #0e0e0e; color: #ccc; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());

    stack_ = new QStackedWidget(this);
    stack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Page order is fixed: 0 is the start page and 1 is `host_`; `navigateTo`, `goHome` and
    // `updateWebViewBounds` test those indices.
    stack_->addWidget(buildStartPage());
    host_ = new QWidget(stack_);
    host_->setObjectName(QStringLiteral("ottBrowserHost"));
    host_->setAttribute(Qt::WA_StyledBackground);
    host_->setStyleSheet(QStringLiteral("background: #000;"));
    host_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The filter catches the host's own resizes, so the floating label and the browser bounds
    // follow the host even when the page's size does not change.
    host_->installEventFilter(this);
    stack_->addWidget(host_);
    layout->addWidget(stack_, 1);

    // The label is a child of `host_` but is in no layout, so `fitHost` sizes it by hand to cover
    // the whole host.
    statusLabel_ = new QLabel(BrowserControl::initialisingText(), host_);
    statusLabel_->setObjectName(QStringLiteral("ottStatusLabel"));
    statusLabel_->setAlignment(Qt::AlignCenter);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(QStringLiteral(
        "QLabel { color: #888; font-size: 14px; background: transparent; padding: 40px; }"));

    layout->addWidget(buildStatusBar());
    stack_->setCurrentIndex(0);

    // With an application-wide context the shortcut fires while any of the application's windows
    // is active, not just while this page has focus.
    auto *backToPlayer = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")), this);
    backToPlayer->setContext(Qt::ApplicationShortcut);
    connect(backToPlayer, &QShortcut::activated, this, &OttWidget::returnToPlayerRequested);
}

QWidget *OttWidget::buildToolbar()
{
    auto *toolbar = new QWidget(this);
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setFixedHeight(44);
    toolbar->setStyleSheet(QStringLiteral("background: #101414;"));
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(4);

    const QString buttonStyle = QStringLiteral(
        "QPushButton { background: transparent; color: #a8b5b3; border: none; border-radius: 6px; padding: 4px; }"
        "QPushButton:hover { background: #202827; color: #f3fbfa; }"
        "QPushButton:disabled { color: #485452; }");
    // The lambda captures `toolbar`, `row` and `buttonStyle` by reference, which holds only
    // because it runs before this function returns. No-focus buttons leave keyboard focus in the
    // address field when clicked.
    auto navButton = [&](QStyle::StandardPixmap icon, const QString &tip, void (OttWidget::*slot)()) {
        auto *button = new QPushButton(toolbar);
        button->setFixedSize(30, 30);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(style()->standardIcon(icon));
        button->setIconSize(QSize(16, 16));
        button->setToolTip(tip);
        button->setStyleSheet(buttonStyle);
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    backButton_ = navButton(QStyle::SP_ArrowBack, QStringLiteral("웹페이지 뒤로가기"), &OttWidget::goBack);
    forwardButton_ = navButton(QStyle::SP_ArrowForward, QStringLiteral("웹페이지 앞으로가기"), &OttWidget::goForward);
    reloadButton_ = navButton(QStyle::SP_BrowserReload, QStringLiteral("웹페이지 새로고침"), &OttWidget::reload);
    homeButton_ = navButton(QStyle::SP_DirHomeIcon, QStringLiteral("OTT 서비스 선택으로 돌아가기"), &OttWidget::goHome);

    servicePicker_ = new QComboBox(toolbar);
    servicePicker_->setObjectName(QStringLiteral("ottServicePicker"));
    servicePicker_->setFixedWidth(130);
    servicePicker_->addItem(kPickerPrompt);
    // One picker item per table row, after the prompt, in table order.
    for (const OttService &service : services())
        servicePicker_->addItem(service.pickerText);
    servicePicker_->setStyleSheet(QStringLiteral(
        "QComboBox { background: #1a2120; color: #dbe6e4; border: 1px solid #26302f; border-radius: 6px; "
        "padding: 4px 8px; }"
        "QComboBox:hover { background: #222c2b; }"
        "QComboBox QAbstractItemView { background: #171d1c; color: #dbe6e4; "
        "selection-background-color: #263331; border: 1px solid #26302f; }"));
    // `activated` fires only on user choice, so picking the same service again still navigates,
    // and the reset to item 0 in `onServiceSelected` does not call back into it.
    connect(servicePicker_, &QComboBox::activated, this, &OttWidget::onServiceSelected);
    row->addWidget(servicePicker_);

    addressField_ = new QLineEdit(toolbar);
    addressField_->setObjectName(QStringLiteral("ottAddressField"));
    addressField_->setPlaceholderText(kAddressPlaceholder);
    addressField_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #0c1010; color: #e8f1ef; border: 1px solid #26302f; border-radius: 6px; "
        "padding: 5px 10px; }"
        "QLineEdit:focus { background: #111918; }"));
    // Enter in the field and the go button share one path, so both get the same trimming and
    // scheme handling.
    connect(addressField_, &QLineEdit::returnPressed, this, &OttWidget::onNavigateClicked);
    row->addWidget(addressField_, 1);

    goButton_ = new QPushButton(QStringLiteral("이동"), toolbar);
    goButton_->setObjectName(QStringLiteral("ottGoButton"));
    goButton_->setFocusPolicy(Qt::NoFocus);
    goButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #00a98f; color: #08110f; font-weight: bold; border: none; border-radius: 6px; "
        "padding: 5px 14px; }"
        "QPushButton:hover { background: #00c4a7; }"));
    connect(goButton_, &QPushButton::clicked, this, &OttWidget::onNavigateClicked);
    row->addWidget(goButton_);
    return toolbar;
}

QWidget *OttWidget::buildStartPage()
{
    // Parented to `stack_` because it becomes the stack's page 0.
    auto *scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("ottStartPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: #0A1011; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
        "QScrollBar::handle:vertical { background: #2A403D; border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("ottStartContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("QWidget#ottStartContent { background: #0A1011; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(42, 34, 42, 44);
    column->setSpacing(24);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(startPageLabel(QStringLiteral("OTT & STREAMING  ·  CINEMA AT HOME"),
                                   QStringLiteral("#00D4B4"), 10, 800, 1.5, content));
    heading->addWidget(startPageLabel(QStringLiteral("오늘은 무엇을 볼까요?"), QStringLiteral("#F1F7F5"), 28, 750, -0.4,
                                   content));
    heading->addWidget(startPageLabel(QStringLiteral("즐겨 찾는 스트리밍 서비스를 푸레담솔 안에서 바로 이어서 감상하세요."),
                                   QStringLiteral("#8BA09C"), 12, 400, 0, content));
    column->addLayout(heading);

    column->addWidget(buildFeatureCard());

    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(startPageLabel(QStringLiteral("서비스 선택"), QStringLiteral("#EAF3F1"), 16, 750, 0, content));
    pickRow->addStretch();
    pickRow->addWidget(startPageLabel(QStringLiteral("서비스를 선택하면 웹 플레이어가 열립니다"),
                                   QStringLiteral("#718681"), 11, 400, 0, content));
    column->addLayout(pickRow);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QList<OttService> &table = services();
    // Three columns: entry i goes to row i / 3, column i % 3, so with nine services entry 4 lands
    // in row 1, column 1 and the grid fills 3 × 3.
    for (int i = 0; i < table.size(); ++i)
        grid->addWidget(buildServiceCard(table.at(i)), i / 3, i % 3);
    // Equal stretch keeps the three columns the same width at any page size.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addStretch();

    scroll->setWidget(content);
    return scroll;
}

QWidget *OttWidget::buildFeatureCard()
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("ottFeatureStage"));
    card->setFixedHeight(164);
    card->setStyleSheet(QStringLiteral(
        "QFrame#ottFeatureStage { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #163330, "
        "stop:0.55 #10201F, stop:1 #0F1718); border: 1px solid #284440; border-radius: 14px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(28, 24, 28, 24);

    auto *left = new QVBoxLayout;
    left->setSpacing(5);
    left->addWidget(startPageLabel(QStringLiteral("빠른 시작"), QStringLiteral("#79D6C6"), 10, 800, 0, card));
    left->addWidget(startPageLabel(QStringLiteral("YouTube에서 이어서 감상하기"), QStringLiteral("#F4FBF9"), 21, 750, 0,
                                card));
    left->addWidget(startPageLabel(QStringLiteral("음악, 라이브, 채널 콘텐츠를 푸레담솔의 재생 환경에서 바로 엽니다."),
                                QStringLiteral("#B4C8C4"), 12, 400, 0, card));
    left->addStretch();
    auto *open = new QPushButton(QStringLiteral("YouTube 열기"), card);
    open->setObjectName(QStringLiteral("ottYoutubeButton"));
    open->setFixedSize(112, 34);
    open->setFocusPolicy(Qt::NoFocus);
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral(
        "QPushButton { background: #00C7AA; color: #05231E; border: 1px solid #68E3D2; border-radius: 8px; "
        "font-weight: bold; }"
        "QPushButton:hover { background: #45E0C8; }"));
    // Goes through `navigateTo`, so this button starts the browser on first use just as a card or
    // the picker would.
    connect(open, &QPushButton::clicked, this, [this] { navigateTo(services().at(kYoutubeRow).url); });
    left->addWidget(open, 0, Qt::AlignLeft);
    row->addLayout(left, 1);

    auto *badge = new QLabel(QStringLiteral("OTT"), card);
    badge->setFixedSize(88, 88);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral(
        "QLabel { color: #9DE9DB; background: #0B1919; border: 1px solid #38645D; border-radius: 44px; "
        "font-size: 18px; font-weight: 800; }"));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return card;
}

QWidget *OttWidget::buildServiceCard(const OttService &service)
{
    auto *card = new QFrame(this);
    card->setFixedHeight(82);
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(QStringLiteral(
        "QFrame { background: #151b1a; border: none; border-radius: 8px; }QFrame:hover { background: #1d2826; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 0, 14, 0);
    row->setSpacing(12);

    auto *glyph = new QLabel(service.glyph, card);
    glyph->setFixedSize(42, 42);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("background: %1; border: none; border-radius: 8px; color: %2; "
                                        "font-size: 17px; font-weight: 800; font-family: 'Segoe UI', sans-serif;")
                             .arg(service.glyphBackground, service.glyphColor));
    row->addWidget(glyph);

    auto *name = new QLabel(service.name, card);
    name->setStyleSheet(QStringLiteral("color: #edf4f2; font-size: 15px; font-weight: 600; "
                                       "font-family: 'Malgun Gothic', 'Segoe UI', sans-serif; "
                                       "background: transparent;"));
    row->addWidget(name, 1);

    auto *open = new QLabel(QStringLiteral("열기"), card);
    open->setStyleSheet(
        QStringLiteral("color: #00b89c; font-size: 12px; font-weight: 600; background: transparent;"));
    row->addWidget(open);

    // The card does not connect a signal; the click is recognised in `eventFilter` through this
    // property and the filter installed next.
    card->setProperty(kServiceUrlProperty, service.url);
    card->installEventFilter(this);
    return card;
}

QWidget *OttWidget::buildStatusBar()
{
    auto *bar = new QWidget(this);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(24);
    bar->setStyleSheet(QStringLiteral("background: #0a0a0a; border-top: 1px solid #1a1a1a;"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 12, 0);
    auto *label = new QLabel(BrowserControl::statusBarText(), bar);
    label->setObjectName(QStringLiteral("ottStatusBarLabel"));
    label->setStyleSheet(QStringLiteral("color: #444; font-size: 10px; background: transparent;"));
    row->addWidget(label);
    row->addStretch();
    return bar;
}

// An empty address does nothing. The switch to page 1 shows the status label only when coming from
// the start page. Until the browser exists the address is only kept, and a later request
// overwrites it, so only the newest one is loaded once the control is ready.
void OttWidget::navigateTo(const QString &address)
{
    if (address.isEmpty())
        return;
    addressField_->setText(address);
    if (stack_->currentIndex() == 0) {
        stack_->setCurrentIndex(1);
        statusLabel_->show();
    }
    if (!browser_) {
        // Loaded once the browser control exists; a later request replaces it.
        pendingAddress_ = address;
        startBrowser();
        return;
    }
    // With a browser present nothing stays pending; bounds are applied before loading so the
    // control also becomes visible on page 1.
    pendingAddress_.clear();
    updateWebViewBounds();
    browser_->navigate(QUrl(address));
    statusLabel_->hide();
}

void OttWidget::onNavigateClicked()
{
    QString address = addressField_->text().trimmed();
    if (address.isEmpty())
        return;
    // Schemes are case-insensitive: "HTTPS://..." is already an address.
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("https://"));
    navigateTo(address);
}

// Index 0 is the prompt and anything past the table is out of range; both are ignored. Index 4,
// for example, opens `table.at(3)`. Resetting to the prompt afterwards lets the same service be
// picked again.
void OttWidget::onServiceSelected(int index)
{
    const QList<OttService> &table = services();
    if (index <= 0 || index > table.size())
        return;
    navigateTo(table.at(index - 1).url);
    servicePicker_->setCurrentIndex(0);
}

// A release on any watched object with a non-empty `serviceUrl` navigates and is consumed by
// returning true. Host resizes are refitted and still passed on to the base filter.
bool OttWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant url = watched->property(kServiceUrlProperty);
        if (url.typeId() == QMetaType::QString && !url.toString().isEmpty()) {
            navigateTo(url.toString());
            return true;
        }
    }
    if (watched == host_ && event->type() == QEvent::Resize)
        fitHost();
    return QWidget::eventFilter(watched, event);
}

// Does nothing until the browser exists or when its history has nowhere to go; `goForward` follows
// the same rule.
void OttWidget::goBack()
{
    if (browser_ && browser_->canGoBack())
        browser_->goBack();
}

void OttWidget::goForward()
{
    if (browser_ && browser_->canGoForward())
        browser_->goForward();
}

// Hiding the label first clears text such as the stopped-page message while the same page loads
// again.
void OttWidget::reload()
{
    if (!browser_)
        return;
    statusLabel_->hide();
    browser_->reload();
}

// Returns to the start page but keeps the browser alive, hidden, so the next navigation reuses it
// without restarting the engine. The control is hidden directly since switching pages alone does
// not hide it.
void OttWidget::goHome()
{
    stack_->setCurrentIndex(0);
    addressField_->clear();
    addressField_->setPlaceholderText(kAddressPlaceholder);
    if (browser_)
        browser_->setVisible(false);
}

// Bounds are in host coordinates and cover the whole host; visibility follows the current page, so
// the control shows only on page 1.
void OttWidget::updateWebViewBounds()
{
    if (!browser_ || !host_)
        return;
    browser_->setBounds(QRect(0, 0, host_->width(), host_->height()));
    browser_->setVisible(stack_->currentIndex() == 1);
}

void OttWidget::fitHost()
{
    // The status label is outside any layout, so it is sized to the host here along with the
    // browser.
    statusLabel_->resize(host_->size());
    updateWebViewBounds();
}

// Runs once, from the callback set up in `startBrowser`. When creation fails, `initStarted_` stays
// set, so later navigations only store their address and never retry; the label explains the
// failure and `webView2Unavailable` tells the owner.
void OttWidget::initWebView2()
{
    if (browser_)
        return;
    browser_ = BrowserControl::create(host_);
    if (!browser_) {
        setBusy(false);
        statusLabel_->setText(BrowserControl::unavailableText());
        qWarning() << "[WebEngine] 내장 웹 브라우저를 사용할 수 없습니다";
        emit webView2Unavailable();
        return;
    }
    connect(browser_, &BrowserControl::titleChanged, this, &OttWidget::titleChanged);
    // Every committed page has a title (its address when it names none).
    connect(browser_, &BrowserControl::titleChanged, this, [this] { setBusy(false); });
    // Keeps the address field in step with where the browser actually is, redirects included, and
    // passes the address on.
    connect(browser_, &BrowserControl::sourceChanged, this, [this](const QString &url) {
        addressField_->setText(url);
        emit urlChanged(url);
    });
    // The engine leaves a stopped page blank: the page says what happened.
    connect(browser_, &BrowserControl::pageStopped, this, [this] {
        setBusy(false);
        qWarning() << "[WebEngine] 웹 페이지 프로세스가 비정상 종료되었습니다";
        statusLabel_->setText(kPageStoppedText);
        statusLabel_->show();
        statusLabel_->raise();
    });
    // Raised so the label is drawn above the newly created browser until a page loads and
    // `navigateTo` hides it.
    statusLabel_->raise();
    updateWebViewBounds();
    qInfo().noquote() << BrowserControl::readyLogText();
    // A copy: navigateTo clears the pending address it is given.
    const QString pending = std::exchange(pendingAddress_, QString());
    if (!pending.isEmpty())
        navigateTo(pending);
}

// Fits the host after the base handler; the host's own resize, seen by the filter, fits it as
// well, and doing it twice is harmless.
void OttWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHost();
}

// `hideEvent` hid the control, so showing the page again recomputes bounds and visibility from the
// current page.
void OttWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (browser_)
        updateWebViewBounds();
}

// Starts at most once per widget, whether creation then succeeds or not; later calls return at
// once.
void OttWidget::startBrowser()
{
    // The browser engine (its library and helper processes) loads only for a
    // user who opens a service, not for one who merely looks at the start page.
    if (initStarted_)
        return;
    initStarted_ = true;
    // The engine's start and its first page hold the window for a moment
    // (Chromium's start, the view's OpenGL, the first load: Qt WebEngine's
    // own work, which runs on the GUI thread): the pointer says so, also
    // while the window cannot repaint.
    setBusy(true);
    // A moment later, so the page switch with its status text is drawn first;
    // the engine's libraries load away from the GUI thread meanwhile.
    QTimer::singleShot(timing_.browserCreateDelayMs, this,
                       [this] { BrowserControl::prepare(this, [this] { initWebView2(); }); });
}

// Changes the cursor only when the state flips, so repeated calls do nothing; clearing restores
// the cursor inherited from the parent.
void OttWidget::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void OttWidget::hideEvent(QHideEvent *event)
{
    // The control is hidden before the base handler runs, so it does not stay on screen while the
    // page is hidden.
    if (browser_)
        browser_->setVisible(false);
    QWidget::hideEvent(event);
}
