/*
 * Checks the theme's colour constants against fixed hex strings, the menu style sheet built from
 * them against a golden copy, and that a shown QMenu accepts that sheet. The palette test is
 * table-driven: each row pairs a Theme constant with its expected text, and every row is also held
 * to one uppercase hex form. The menu tests check the built sheet's exact text, its length and
 * that repeated calls give the same text. They also check that applying it raises no style-sheet
 * warning and that the menu takes its window colour from it.
 */
#include "kit/Theme.h"
#include "support/TestEnv.h"

#include <QMenu>
#include <QRegularExpression>

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paletteValues_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Base") << Theme::Base << QStringLiteral("#0A0F10");
        QTest::newRow("Surface") << Theme::Surface << QStringLiteral("#101718");
        QTest::newRow("SurfaceHigh") << Theme::SurfaceHigh << QStringLiteral("#151F20");
        QTest::newRow("Panel") << Theme::Panel << QStringLiteral("#1C292A");
        // PanelAlt holds the same colour as Panel.
        QTest::newRow("PanelAlt") << Theme::PanelAlt << QStringLiteral("#1C292A");
        QTest::newRow("Line") << Theme::Line << QStringLiteral("#233536");
        QTest::newRow("LineStrong") << Theme::LineStrong << QStringLiteral("#2B3B3C");
        QTest::newRow("AccentDeep") << Theme::AccentDeep << QStringLiteral("#0A4940");
        QTest::newRow("Accent") << Theme::Accent << QStringLiteral("#00D4B4");
        QTest::newRow("AccentBright") << Theme::AccentBright << QStringLiteral("#2AE2C5");
        QTest::newRow("Text") << Theme::Text << QStringLiteral("#F2F7F6");
        QTest::newRow("TextDim") << Theme::TextDim << QStringLiteral("#A3B1B0");
        QTest::newRow("TextMuted") << Theme::TextMuted << QStringLiteral("#71807F");
        QTest::newRow("Danger") << Theme::Danger << QStringLiteral("#E15B52");
        QTest::newRow("Warning") << Theme::Warning << QStringLiteral("#E8B45A");
    }

    void paletteValues()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
        // Static, so the pattern is built once for every row; it allows only '#' and six uppercase
        // hex digits.
        static const QRegularExpression form(QStringLiteral("^#[0-9A-F]{6}$"));
        QVERIFY(form.match(actual).hasMatch());
    }

    void menuStyleSheetGolden()
    {
        const QString expected = QStringLiteral(
            "QMenu { background: #151F20; color: #F2F7F6; border: 1px solid #2B3B3C; "
            "border-radius: 10px; font-size: 12px; padding: 6px 0; }"
            "QMenu::item { padding: 9px 32px 9px 14px; border-radius: 6px; margin: 1px 5px; }"
            "QMenu::item:selected { background: #0A4940; color: #F2F7F6; }"
            "QMenu::item:disabled { color: #71807F; }"
            "QMenu::separator { height: 1px; background: #2B3B3C; margin: 5px 10px; }");
        // Seven placeholders: menu background, text, border, selected background and text,
        // disabled text and separator.
        const QString sheet = menuStyleSheet();
        QCOMPARE(sheet, expected);
        // The 345-character template with seven placeholders, each replaced by a
        // seven-character colour.
        QCOMPARE(sheet.size(), 345 - 7 * 2 + 7 * 7);
        QVERIFY(!sheet.contains(QLatin1Char('%')));
        QVERIFY(!sheet.contains(QLatin1Char('\n')));
        // A second call gives the same text.
        QCOMPARE(menuStyleSheet(), sheet);
    }

    void menuAcceptsTheSheet()
    {
        // A sheet the style engine cannot parse is reported as a warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("(?i)style ?sheet")));
        QMenu menu;
        menu.setStyleSheet(menuStyleSheet());
        menu.addAction(QStringLiteral("재생"));
        menu.addSeparator();
        // A separator and a disabled item give the ::separator and :disabled rules something to
        // select.
        menu.addAction(QStringLiteral("정지"))->setEnabled(false);
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // The frame colour comes from the sheet, not from the default style.
        QCOMPARE(menu.palette().color(QPalette::Window), QColor(QStringLiteral("#151F20")));
    }
};

QUENLARK_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
