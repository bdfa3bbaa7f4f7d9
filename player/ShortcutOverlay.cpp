#include "player/ShortcutOverlay.h"

#include "platform/PlatformDefaults.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

ShortcutOverlay::Row header(const QString &title)
{
    return {QString(), title, true, {}};
}

ShortcutOverlay::Row row(const QString &key, const QString &description,
                         const QList<QKeyCombination> &keys)
{
    return {key, description, false, keys};
}

QFont designFont(const QString &family, int pointSize, bool bold)
{
    QFont font;
    font.setFamilies(PlatformDefaults::fontFamilies(family));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

constexpr int kPanelWidth = 760;
constexpr int kPanelHeight = 580;
constexpr int kRowHeight = 20;

} // namespace

ShortcutOverlay::ShortcutOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}

void ShortcutOverlay::toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    raise();
    show();
    setFocus();
}

QList<ShortcutOverlay::Row> ShortcutOverlay::leftColumn()
{
    const Qt::KeyboardModifier shift = Qt::ShiftModifier;
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier;
    return {
        header(QStringLiteral("재생 제어")),
        row(QStringLiteral("Ctrl+O / Ctrl+U"), QStringLiteral("파일 / URL 열기"),
            {ctrl | Qt::Key_O, ctrl | Qt::Key_U}),
        row(QStringLiteral("Space / Enter"), QStringLiteral("재생 / 일시정지"),
            {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}),
        row(QStringLiteral("S"), QStringLiteral("정지 (Ctrl+S: 화면 캡처)"), {Qt::Key_S}),
        row(QStringLiteral("← / →"), QStringLiteral("5초 뒤로 / 앞으로"), {Qt::Key_Left, Qt::Key_Right}),
        row(QStringLiteral("Shift+← / →"), QStringLiteral("1분 뒤로 / 앞으로"),
            {shift | Qt::Key_Left, shift | Qt::Key_Right}),
        row(QStringLiteral("Ctrl+← / →"), QStringLiteral("10초 뒤로 / 앞으로"),
            {ctrl | Qt::Key_Left, ctrl | Qt::Key_Right}),
        row(QStringLiteral("PageUp / Down"), QStringLiteral("5분 뒤로 / 앞으로"),
            {Qt::Key_PageUp, Qt::Key_PageDown}),
        row(QStringLiteral("Home / End"), QStringLiteral("처음 / 끝으로"), {Qt::Key_Home, Qt::Key_End}),
        row(QStringLiteral("N"), QStringLiteral("다음 파일"), {Qt::Key_N}),
        row(QStringLiteral("[ / ]"), QStringLiteral("이전 / 다음 챕터"),
            {Qt::Key_BracketLeft, Qt::Key_BracketRight}),
        row(QStringLiteral("R"), QStringLiteral("현재 파일 반복 토글"), {Qt::Key_R}),
        row(QStringLiteral("X"), QStringLiteral("셔플 토글"), {Qt::Key_X}),
        header(QStringLiteral("볼륨 / 오디오")),
        row(QStringLiteral("↑ / ↓"), QStringLiteral("볼륨 +5% / -5%"), {Qt::Key_Up, Qt::Key_Down}),
        row(QStringLiteral("M"), QStringLiteral("음소거 토글"), {Qt::Key_M}),
        row(QStringLiteral("D / Shift+D"), QStringLiteral("오디오 딜레이 ±100ms"),
            {Qt::Key_D, shift | Qt::Key_D}),
        row(QStringLiteral("Ctrl+Shift+E"), QStringLiteral("공유 / 독점 출력 전환"),
            {ctrl | shift | Qt::Key_E}),
    };
}

QList<ShortcutOverlay::Row> ShortcutOverlay::rightColumn()
{
    const Qt::KeyboardModifier shift = Qt::ShiftModifier;
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier;
    return {
        header(QStringLiteral("자막")),
        row(QStringLiteral("V"), QStringLiteral("자막 트랙 전환"), {Qt::Key_V}),
        row(QStringLiteral("W / E"), QStringLiteral("자막 크기 +/-"), {Qt::Key_W, Qt::Key_E}),
        row(QStringLiteral("J / K"), QStringLiteral("자막 앞/뒤 이동"), {Qt::Key_J, Qt::Key_K}),
        row(QStringLiteral("Z / Shift+Z"), QStringLiteral("자막 딜레이 ±100ms"),
            {Qt::Key_Z, shift | Qt::Key_Z}),
        header(QStringLiteral("화면")),
        row(QStringLiteral("F / F11"), QStringLiteral("전체화면 토글"), {Qt::Key_F, Qt::Key_F11}),
        row(QStringLiteral("Esc"), QStringLiteral("전체화면 해제"), {Qt::Key_Escape}),
        row(QStringLiteral("T"), QStringLiteral("항상 위에 토글"), {Qt::Key_T}),
        row(QStringLiteral("C / Ctrl+S"), QStringLiteral("화면 캡처 저장 (PNG)"),
            {Qt::Key_C, ctrl | Qt::Key_S}),
        header(QStringLiteral("전문 기능")),
        row(QStringLiteral("P"), QStringLiteral("전문 기능 패널 토글"), {Qt::Key_P}),
        row(QStringLiteral("A / B"), QStringLiteral("A-B 반복 시작 / 끝 설정"), {Qt::Key_A, Qt::Key_B}),
        row(QStringLiteral("Ctrl+A"), QStringLiteral("A-B 반복 해제"), {ctrl | Qt::Key_A}),
        row(QStringLiteral("+ (=) / -"), QStringLiteral("재생속도 ±0.1x"),
            {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus}),
        row(QStringLiteral("> / <"), QStringLiteral("재생속도 ±0.25x"), {Qt::Key_Greater, Qt::Key_Less}),
        row(QStringLiteral("0"), QStringLiteral("재생속도 1.0x 초기화"), {Qt::Key_0}),
        row(QStringLiteral("I"), QStringLiteral("재생 위치 표시"), {Qt::Key_I}),
        row(QStringLiteral("F5"), QStringLiteral("환경 설정"), {Qt::Key_F5}),
        row(QStringLiteral("?"), QStringLiteral("단축키 도움말"), {Qt::Key_Question}),
    };
}

bool ShortcutOverlay::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claim every key while shown, so no window shortcut acts on it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Straight to the key handler: Tab would otherwise move the focus away
        // and leave the sheet open.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ShortcutOverlay::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    // A modifier pressed on its own is the start of a combination such as
    // Shift+/ for "?": closing on it would hand the combination itself to the
    // window, which would act on it (and "?" would open the sheet again).
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return;
    default:
        hide();
    }
}

void ShortcutOverlay::mousePressEvent(QMouseEvent *event)
{
    hide();
    event->accept();
}

void ShortcutOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ShortcutOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ShortcutOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 200));

    // The panel keeps its size on small surfaces and is cut at the edges.
    const int x = (width() - kPanelWidth) / 2;
    const int y = (height() - kPanelHeight) / 2;

    QPainterPath panel;
    panel.addRoundedRect(QRectF(x, y, kPanelWidth, kPanelHeight), 12, 12);
    p.setPen(QPen(QColor(45, 45, 45), 1));
    p.setBrush(QColor(16, 16, 16, 245));
    p.drawPath(panel);
    p.setRenderHint(QPainter::Antialiasing, false); // crisp 1-pixel lines and boxes

    p.setFont(designFont(QStringLiteral("Malgun Gothic"), 14, true));
    p.setPen(Qt::white);
    p.drawText(QRect(x, y + 14, kPanelWidth, 28), Qt::AlignCenter,
               QStringLiteral("푸레담솔 단축키 가이드"));

    p.setPen(QPen(QColor(35, 35, 35), 1));
    p.drawLine(x + 20, y + 46, x + 740, y + 46);

    const QFont headerFont = designFont(QStringLiteral("Malgun Gothic"), 10, true);
    const QFont keyFont = designFont(QStringLiteral("Consolas"), 9, true);
    const QFont descFont = designFont(QStringLiteral("Malgun Gothic"), 9, false);
    const int headerWidth = kPanelWidth / 2 - 20;
    const int descWidth = kPanelWidth / 2 - 150;

    auto drawColumn = [&](const QList<Row> &rows, int columnX) {
        int rowY = y + 54;
        for (const Row &r : rows) {
            if (r.header) {
                p.setFont(headerFont);
                p.setPen(QColor(0, 200, 180));
                p.drawText(QRect(columnX, rowY, headerWidth, kRowHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, r.description);
            } else {
                p.setFont(keyFont);
                const QRect keyBox(columnX, rowY + 2, 130, 16);
                p.setPen(QPen(QColor(55, 55, 55), 1));
                p.setBrush(QColor(30, 30, 30));
                p.drawRect(keyBox);
                p.setPen(QColor(0, 200, 180));
                p.drawText(keyBox, Qt::AlignCenter, r.key);
                p.setFont(descFont);
                p.setPen(QColor(175, 175, 175));
                p.drawText(QRect(columnX + 136, rowY, descWidth, kRowHeight),
                           Qt::AlignLeft | Qt::AlignVCenter, r.description);
            }
            rowY += kRowHeight;
        }
    };
    drawColumn(leftColumn(), x + 14);
    drawColumn(rightColumn(), x + 388);

    p.setPen(QPen(QColor(35, 35, 35), 1));
    p.drawLine(x + 380, y + 54, x + 380, y + 550);

    p.setFont(designFont(QStringLiteral("Malgun Gothic"), 9, false));
    p.setPen(QColor(65, 65, 65));
    p.drawText(QRect(x, y + 558, kPanelWidth, 18), Qt::AlignCenter,
               QStringLiteral("아무 키나 누르거나 클릭하면 닫힙니다"));
}
