/*
 * Checks the URL entry dialog from the outside, reaching its field, labels and buttons as child
 * widgets: its fixed size and style, that no text is clipped once it is shown, filling the field
 * from the clipboard, and how Return, Enter, Escape and the two buttons close it. Each test builds
 * a fresh dialog. The clipboard is read when the dialog is constructed, so a test sets the
 * clipboard first and then creates the dialog. init clears the clipboard before every test and
 * data row, so no address carries over into the next one.
 */
#include "player/UrlDialog.h"
#include "support/TestEnv.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSignalSpy>
#include <QTimer>

class TestUrlDialog : public QObject
{
    Q_OBJECT

    static QLineEdit *edit(UrlDialog &d) { return d.findChild<QLineEdit *>(); }

private Q_SLOTS:
    // Runs before every test function and every data row. Without it, a URL left on the clipboard
    // would fill the field and change what the typed text produces.
    void init() { QGuiApplication::clipboard()->clear(); }

    void layoutAndLook()
    {
        UrlDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("URL 열기"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.minimumWidth(), 520);
        QCOMPARE(dialog.maximumWidth(), 520);
        QVERIFY(dialog.minimumHeight() >= 160);
        // Equal minimum and maximum heights, together with the equal widths above, fix the
        // dialog's size completely.
        QCOMPARE(dialog.maximumHeight(), dialog.minimumHeight());
        // The style sheet fragments are compared word for word, including their runs of spaces.
        QVERIFY(dialog.styleSheet().contains(
            QStringLiteral("border: 1px solid #333;             border-radius: 4px; padding: 6px 10px;")));
        QVERIFY(dialog.styleSheet().contains(
            QStringLiteral("border: 1px solid #333;               border-radius: 4px; padding: 6px 18px;")));

        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        // There are exactly two labels, in child order: first the heading, then the two-line hint.
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->text(), QStringLiteral("URL 열기"));
        QCOMPARE(labels.at(1)->text(), QStringLiteral("유튜브, 트위치, 직접 스트림 URL을 입력하세요.\n"
                                                      "유튜브 5.1 서라운드는 yt-dlp가 자동으로 처리합니다."));

        // The play button is found by its object name, okBtn. The cancel button has none, and the
        // exec test relies on that to tell them apart.
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okBtn"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("재생"));
        QVERIFY(ok->isDefault());
        QVERIFY(edit(dialog)->placeholderText().endsWith(QStringLiteral("/watch?v=...")));
        QVERIFY(edit(dialog)->placeholderText().startsWith(QStringLiteral("https://")));

        // The field has focus even before the dialog is shown, so typing goes straight into it.
        QCOMPARE(dialog.focusWidget(), edit(dialog));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), dialog.minimumSize());
    }

    // Every text is drawn whole: both hint lines, the field with its example
    // address, the heading and the buttons, with the style sheet's fonts.
    void nothingIsClipped()
    {
        UrlDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect inside = dialog.contentsRect();
        QList<QWidget *> parts;
        for (QLabel *label : dialog.findChildren<QLabel *>())
            parts << label;
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            parts << button;
        parts << edit(dialog);
        for (QWidget *part : std::as_const(parts)) {
            const QString name = part->metaObject()->className() + QStringLiteral(" ")
                                 + part->property("text").toString();
            // Each part must be at least its preferred height and its minimum width, and must lie
            // wholly inside the dialog's contents rectangle. The class name and text identify the
            // part in a failure message.
            QVERIFY2(part->height() >= part->sizeHint().height(), qPrintable(name));
            QVERIFY2(part->width() >= part->minimumSizeHint().width(), qPrintable(name));
            QVERIFY2(inside.contains(QRect(part->mapTo(&dialog, QPoint(0, 0)), part->size())), qPrintable(name));
        }
        auto *hint = dialog.findChildren<QLabel *>().at(1);
        // The hint label must be at least two line spacings tall so that both of its lines fit.
        QVERIFY(hint->height() >= 2 * hint->fontMetrics().lineSpacing());

        QLineEdit *field = edit(dialog);
        // Builds the frame option the line edit's style uses, to get the area where text is
        // actually drawn inside the frame and padding. That area must hold one line of text and
        // the whole placeholder.
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const QRect text = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        QVERIFY2(text.height() >= field->fontMetrics().height(), qPrintable(QString::number(text.height())));
        QVERIFY(text.width() >= field->fontMetrics().horizontalAdvance(field->placeholderText()));
    }

    void clipboardPrefill_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("expected");
        // The field is filled only for a lower-case http, https, rtsp or rtmp scheme, after
        // trimming. Anything else, including HTTP or file, leaves it empty.
        QTest::newRow("https, spaces around") << "  https://example.com/watch?v=abc \n" << "https://example.com/watch?v=abc";
        QTest::newRow("http") << "http://host/stream.m3u8" << "http://host/stream.m3u8";
        QTest::newRow("rtsp") << "rtsp://cam.local/live" << "rtsp://cam.local/live";
        QTest::newRow("rtmp") << "rtmp://server/app/key" << "rtmp://server/app/key";
        QTest::newRow("upper-case scheme") << "HTTP://host/x" << "";
        QTest::newRow("plain text") << "그냥 텍스트" << "";
        QTest::newRow("no scheme") << "example.com/watch" << "";
        QTest::newRow("file address") << "file:///tmp/a.mkv" << "";
        QTest::newRow("empty") << "" << "";
    }

    void clipboardPrefill()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, expected);
        QGuiApplication::clipboard()->setText(clipboard);
        UrlDialog dialog;
        QCOMPARE(edit(dialog)->text(), expected);
        QCOMPARE(dialog.url(), expected);
        // The offered address is fully selected, so typing replaces it.
        QCOMPARE(edit(dialog)->selectedText(), expected);
        if (!expected.isEmpty()) {
            // Typing replaces the offered address.
            QTest::keyClicks(edit(dialog), QStringLiteral("abc"));
            QCOMPARE(dialog.url(), QStringLiteral("abc"));
        }
    }

    void returnAccepts()
    {
        UrlDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClicks(edit(dialog), QStringLiteral(" https://example.com/v "));
        QTest::keyClick(edit(dialog), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // Spaces typed around the address come back as typed.
        QCOMPARE(dialog.url(), QStringLiteral(" https://example.com/v ")); // not trimmed
    }

    void buttonsAndEscapeDuringExec_data()
    {
        // how selects the action: 0 clicks okBtn, 1 clicks the button without an object name, 2
        // presses Escape.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("play button") << 0 << int(QDialog::Accepted);
        QTest::newRow("cancel button") << 1 << int(QDialog::Rejected);
        QTest::newRow("escape") << 2 << int(QDialog::Rejected);
    }

    void buttonsAndEscapeDuringExec()
    {
        QFETCH(int, how);
        QFETCH(int, result);
        UrlDialog dialog;
        // A zero-delay single shot runs the action inside the event loop that exec starts. With
        // the dialog as its context, the action is dropped if the dialog no longer exists.
        QTimer::singleShot(0, &dialog, [&dialog, how] {
            const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
            if (how == 0)
                dialog.findChild<QPushButton *>(QStringLiteral("okBtn"))->click();
            else if (how == 1)
                (buttons.at(0)->objectName().isEmpty() ? buttons.at(0) : buttons.at(1))->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), result);
    }

    void blankTextIsReturnedAsTyped()
    {
        UrlDialog dialog;
        QTest::keyClicks(edit(dialog), QStringLiteral("   "));
        // Keypad Enter also accepts, without the dialog being shown, even when the text is blank.
        QTest::keyClick(edit(dialog), Qt::Key_Enter);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.url(), QStringLiteral("   "));
        QVERIFY(dialog.url().trimmed().isEmpty()); // the caller then does nothing
    }
};

QUENLARK_TEST_MAIN(TestUrlDialog)
#include "tst_urldialog.moc"
