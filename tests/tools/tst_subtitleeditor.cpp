// Subtitle editor: applying edited text to playback, re-timing through the
// engine's subtitle delay, saving and reloading, and opening the subtitle the
// engine is showing.
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/PrivateTemp.h"
#include "support/FileBytes.h"
#include "support/HeadlessEngine.h"
#include "support/MediaFixtures.h"
#include "support/OtherUser.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"
#include "support/Waits.h"
#include "tools/SubtitleEditorWidget.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTextCursor>
#include <QTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QComboBox>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <unistd.h>

using quenlark::test::readAll;
using quenlark::test::writeFile;
using quenlark::test::kEventPatienceMs;
using quenlark::test::MediaFixtures;

namespace {

const QString kSrt = QStringLiteral("1\n00:00:00,000 --> 00:00:01,500\n안녕하세요\n\n"
                                    "2\n00:00:01,500 --> 00:00:02,000\n두 번째 줄\n");

QPushButton *button(SubtitleEditorWidget &w, const QString &text)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

QPlainTextEdit *editor(SubtitleEditorWidget &w)
{
    return w.findChild<QPlainTextEdit *>(QStringLiteral("subtitleText"));
}

QString fileLabel(SubtitleEditorWidget &w)
{
    return w.findChild<QLabel *>(QStringLiteral("subtitleFileLabel"))->text();
}

// The save dialog the editor has open, or null.
QFileDialog *openSaveDialog(SubtitleEditorWidget &w)
{
    auto *dialog = w.findChild<QFileDialog *>(QStringLiteral("subtitleSaveDialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The visible message box whose title is `title`, or null.
QMessageBox *visibleBox(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// Answers the dialog's question whether to replace an existing file with
// Yes, once it comes (the dialog asks in a nested event loop of its own).
void confirmReplaceWhenAsked()
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (box && box->isVisible() && box->text().contains(QStringLiteral("already exists"))) {
                box->button(QMessageBox::Yes)->click();
                poll->deleteLater();
                return;
            }
        }
    });
    poll->start(10);
}

QByteArray cp949(const QString &text)
{
    return QStringEncoder("windows-949").encode(text);
}

QString crlf(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Answers the save dialog the editor opened with `path`.
bool answerSaveDialog(SubtitleEditorWidget &w, const QString &path)
{
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor(
            [&] {
                dialog = w.findChild<QFileDialog *>(QStringLiteral("subtitleSaveDialog"));
                return dialog && dialog->isVisible();
            },
            kEventPatienceMs))
        return false;
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept(); // public there
    return true;
}

// The external subtitle tracks libmpv lists: id -> (file, selected).
QList<QVariantMap> externalSubtitles(const MpvCore &core)
{
    QList<QVariantMap> out;
    for (const QVariant &track : core.property(MpvProperty::TrackList).toList()) {
        const QVariantMap map = track.toMap();
        if (map.value(QStringLiteral("type")).toString() == QLatin1String("sub")
            && map.value(QStringLiteral("external")).toBool())
            out << map;
    }
    return out;
}

// libmpv keeps "sub-delay" as a float: 1.4 reads back as 1.39999997.
bool delayIs(const MpvCore &core, double seconds)
{
    return qAbs(core.property(MpvProperty::SubDelay).toDouble() - seconds) < 1e-5;
}

// The subtitle line libmpv shows, once it is `expected` or patience runs
// out. libmpv has no "sub-text" while it redraws after a seek or a track
// switch, and a busy machine may finish one of those between two reads, so
// the line is judged on the read that found it, never read again.
QString lineOnceShown(const MpvCore &core, const QString &expected)
{
    QString shown;
    (void)QTest::qWaitFor(
        [&] {
            shown = core.property(QStringLiteral("sub-text")).toString();
            return shown == expected;
        },
        kEventPatienceMs);
    return shown;
}

// A copy of the 2 s clip, "movie.mp4", playing (held open and paused) with
// "movie.srt" of the given bytes beside it as its subtitle, which an editor
// on that engine has opened.
struct PlayingSubtitle
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("movie.mp4"));
    const QString subtitle = dir.filePath(QStringLiteral("movie.srt"));
    MpvCore core;
    std::unique_ptr<SubtitleEditorWidget> editor;
    std::optional<bool> added; // libmpv's answer to the subtitle's addition

    bool start(const QByteArray &bytes, const SubtitleEditorWidget::Timing &timing = {})
    {
        if (!QFile::copy(MediaFixtures::clip(), video) || !writeFile(subtitle, bytes) || !core.initialize(0))
            return false;
        editor = std::make_unique<SubtitleEditorWidget>(&core);
        editor->setTiming(timing);
        core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(video, false);
        if (!loaded.wait(kEventPatienceMs))
            return false;
        core.setProperty(MpvProperty::Pause, true);
        // Waits for libmpv's answer to the addition itself. libmpv also loads
        // "movie.srt" on its own, as the video's namesake, so the editor may
        // show that file before the added track exists; and libmpv 0.35 opens
        // an added subtitle while playback goes on, so a paused frame shown
        // meanwhile (a seek made before the answer) never gets its lines.
        core.commandAsync({MpvCommand::SubAdd, subtitle, QStringLiteral("select")},
                          [this](bool accepted) { added = accepted; });
        return QTest::qWaitFor([&] { return added.has_value(); }, kEventPatienceMs) && *added
            && QTest::qWaitFor(
                [&] { return editor->filePath() == subtitle && !::editor(*editor)->toPlainText().isEmpty(); },
                kEventPatienceMs);
    }
};

} // namespace

class TestSubtitleEditor : public QObject
{
    Q_OBJECT

    // Loads the 2 s clip and holds it open and paused, so its tracks stay
    // listed however slowly the test goes on.
    static bool loadClip(MpvCore &core)
    {
        core.setProperty(QStringLiteral("keep-open"), QStringLiteral("always"));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        core.loadFile(MediaFixtures::clip(), false);
        if (!loaded.wait(kEventPatienceMs))
            return false;
        core.setProperty(MpvProperty::Pause, true);
        return true;
    }

private Q_SLOTS:
    void initTestCase() { quenlark::test::useHeadlessVideo(); }

    // A CP949 subtitle with CR LF line ends, as Korean Windows programs write
    // them: the editor shows the text the engine shows.
    void readsLegacyKoreanAsTheEngineShowsIt()
    {
        const QString line = QStringLiteral("똠방각하의 한국어 자막");
        PlayingSubtitle playing;
        QVERIFY(playing.start(cp949(crlf(QStringLiteral("1\n00:00:00,000 --> 00:00:01,800\n") + line + QStringLiteral("\n")))));
        SubtitleEditorWidget &w = *playing.editor;
        MpvCore &core = playing.core;
        QCOMPARE(editor(w)->toPlainText(),
                 QStringLiteral("1\n00:00:00,000 --> 00:00:01,800\n") + line + QStringLiteral("\n"));
        QCOMPARE(w.fileFormat().encoding, TextFileFormat::Encoding::Legacy);
        QCOMPARE(w.fileFormat().lineEnd, TextFileFormat::LineEnd::CRLF);
        // The engine, set to the same code page, shows the same line.
        core.seek(0.5, false);
        QCOMPARE(lineOnceShown(core, line), line);
    }

    // The playing subtitle is saved only through the dialog, and in its own
    // form: an unchanged file comes out byte for byte the same; an edited
    // one keeps its encoding, mark and line ends.
    void savesThePlayingSubtitleInItsOwnForm_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("edited");
        QTest::addColumn<QString>("line");    // the line the user rewrites
        QTest::addColumn<QString>("newLine"); // and what it becomes
        const QString line = QStringLiteral("첫 줄입니다");
        const QString newLine = QStringLiteral("고친 줄");
        const QString text = QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n첫 줄입니다\n");
        const QString changed = QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n고친 줄\n");
        QTest::newRow("CP949, CR LF") << cp949(crlf(text)) << cp949(crlf(changed)) << line << newLine;
        QTest::newRow("UTF-8 with mark, LF") << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                             << QByteArray("\xEF\xBB\xBF") + changed.toUtf8() << line << newLine;
        QTest::newRow("UTF-16 LE, CR LF")
            << QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE).encode(crlf(text))
            << QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringConverter::Utf16LE).encode(crlf(changed)) << line
            << newLine;
        // UTF-32 keeps its byte order and mark.
        QTest::newRow("UTF-32 BE, CR LF")
            << QByteArray("\0\0\xFE\xFF", 4) + QStringEncoder(QStringConverter::Utf32BE).encode(crlf(text))
            << QByteArray("\0\0\xFE\xFF", 4) + QStringEncoder(QStringConverter::Utf32BE).encode(crlf(changed)) << line
            << newLine;
        QTest::newRow("UTF-32 LE, LF")
            << QByteArray("\xFF\xFE\0\0", 4) + QStringEncoder(QStringConverter::Utf32LE).encode(text)
            << QByteArray("\xFF\xFE\0\0", 4) + QStringEncoder(QStringConverter::Utf32LE).encode(changed) << line
            << newLine;
        // A Japanese program's subtitle stays Shift-JIS.
        const QString japanese = QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n春はあけぼの、やうやう白くなりゆく\n");
        const QString japaneseChanged = QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n夏は夜、月のころはさらなり\n");
        QTest::newRow("Shift-JIS, CR LF") << QByteArray(QStringEncoder("Shift_JIS").encode(crlf(japanese)))
                                          << QByteArray(QStringEncoder("Shift_JIS").encode(crlf(japaneseChanged)))
                                          << QStringLiteral("春はあけぼの、やうやう白くなりゆく")
                                          << QStringLiteral("夏は夜、月のころはさらなり");
    }

    void savesThePlayingSubtitleInItsOwnForm()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, edited);
        QFETCH(QString, line);
        QFETCH(QString, newLine);
        SubtitleEditorWidget::Timing longNotice;
        longNotice.savedNoticeMs = 600000;
        PlayingSubtitle playing;
        QVERIFY(playing.start(original, longNotice));
        SubtitleEditorWidget &w = *playing.editor;
        const QString &subtitle = playing.subtitle;
        QTemporaryDir &dir = playing.dir;

        // The file the editor opened by itself is not written without a question.
        button(w, QStringLiteral("파일로 저장"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(openSaveDialog(w), kEventPatienceMs);
        QCOMPARE(QFileInfo(openSaveDialog(w)->selectedFiles().value(0)), QFileInfo(subtitle));
        QCOMPARE(readAll(subtitle), original);
        confirmReplaceWhenAsked();
        QVERIFY(answerSaveDialog(w, subtitle));
        QTRY_COMPARE_WITH_TIMEOUT(fileLabel(w), QStringLiteral("movie.srt [저장됨]"), kEventPatienceMs);
        QCOMPARE(readAll(subtitle), original);

        // Edited and saved again: to the chosen file, in its form.
        QTextCursor cursor = editor(w)->document()->find(line);
        QVERIFY(!cursor.isNull());
        cursor.insertText(newLine);
        QTRY_VERIFY_WITH_TIMEOUT(button(w, QStringLiteral("파일로 저장"))->isEnabled(), kEventPatienceMs);
        button(w, QStringLiteral("파일로 저장"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(subtitle), edited, kEventPatienceMs);
        QVERIFY(!openSaveDialog(w));
        // Nothing left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("movie.mp4"), QStringLiteral("movie.srt")}));
    }

    // The file that plays is never written over, even when chosen in the dialog.
    void neverSavesOverThePlayingFile()
    {
        PlayingSubtitle playing;
        QVERIFY(playing.start(crlf(kSrt).toUtf8()));
        SubtitleEditorWidget &w = *playing.editor;
        const QString &video = playing.video;
        const QByteArray videoBytes = readAll(video);
        // The video again through a link, as a dialog may offer it.
        const QString link = playing.dir.filePath(QStringLiteral("link.mp4"));
        QVERIFY(QFile::link(video, link));

        button(w, QStringLiteral("파일로 저장"))->click();
        confirmReplaceWhenAsked();
        QVERIFY(answerSaveDialog(w, link));
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(QStringLiteral("저장 실패"))) != nullptr, kEventPatienceMs);
        QCOMPARE(box->text(), QStringLiteral("재생 중인 파일에는 자막을 저장할 수 없습니다:\n") + link);
        box->close();
        QCOMPARE(readAll(video), videoBytes);
        QCOMPARE(w.filePath(), playing.subtitle);
    }

    // A character the file's encoding cannot hold: the user is asked, and
    // only a yes makes the file UTF-8 (its line ends kept). A chosen
    // encoding applies to the next save.
    void otherEncodingsOnlyByChoice()
    {
        const QString text = QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n웃음\n");
        PlayingSubtitle playing;
        QVERIFY(playing.start(cp949(crlf(text))));
        SubtitleEditorWidget &w = *playing.editor;
        const QString &subtitle = playing.subtitle;
        button(w, QStringLiteral("파일로 저장"))->click();
        confirmReplaceWhenAsked();
        QVERIFY(answerSaveDialog(w, subtitle));
        QTRY_VERIFY_WITH_TIMEOUT(fileLabel(w).endsWith(QStringLiteral("[저장됨]")), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(button(w, QStringLiteral("파일로 저장"))->isEnabled(), kEventPatienceMs);

        editor(w)->setPlainText(QString(text).replace(QStringLiteral("웃음"), QStringLiteral("웃음 😀")));
        button(w, QStringLiteral("파일로 저장"))->click();
        QMessageBox *question = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((question = visibleBox(QStringLiteral("인코딩 변경"))) != nullptr, kEventPatienceMs);
        QCOMPARE(question->text(), QStringLiteral("CP949 인코딩으로 저장할 수 없는 글자가 있습니다.\nUTF-8로 저장할까요?"));
        question->button(QMessageBox::Cancel)->click();
        QCOMPARE(readAll(subtitle), cp949(crlf(text)));

        button(w, QStringLiteral("파일로 저장"))->click();
        QTRY_VERIFY_WITH_TIMEOUT((question = visibleBox(QStringLiteral("인코딩 변경"))) != nullptr, kEventPatienceMs);
        question->button(QMessageBox::Save)->click();
        const QString withEmoji = QString(text).replace(QStringLiteral("웃음"), QStringLiteral("웃음 😀"));
        QTRY_COMPARE_WITH_TIMEOUT(readAll(subtitle), crlf(withEmoji).toUtf8(), kEventPatienceMs);
        // The page learns of the finished write just after the file is in place.
        QTRY_COMPARE_WITH_TIMEOUT(w.fileFormat().encoding, TextFileFormat::Encoding::Utf8, kEventPatienceMs);

        // The user picks UTF-8 with a mark for the next save.
        QTRY_VERIFY_WITH_TIMEOUT(button(w, QStringLiteral("파일로 저장"))->isEnabled(), kEventPatienceMs);
        auto *encoding = w.findChild<QComboBox *>(QStringLiteral("subtitleEncoding"));
        QCOMPARE(encoding->currentText(), QStringLiteral("원래 형식 (UTF-8 · CRLF)"));
        encoding->setCurrentIndex(encoding->findText(QStringLiteral("UTF-8 BOM")));
        button(w, QStringLiteral("파일로 저장"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(subtitle), QByteArray("\xEF\xBB\xBF") + crlf(withEmoji).toUtf8(),
                                  kEventPatienceMs);
    }

    void offsetButtonsSetTheSubtitleDelay()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        SubtitleEditorWidget w(&core);
        auto *spin = w.findChild<QSpinBox *>(QStringLiteral("syncOffset"));
        for (int i = 0; i < 3; ++i)
            button(w, QStringLiteral("+500ms"))->click();
        QCOMPARE(spin->value(), 1500);
        QCOMPARE(w.syncOffset(), 1500);
        QVERIFY(delayIs(core, 1.5));
        button(w, QStringLiteral("-100ms"))->click();
        QVERIFY(delayIs(core, 1.4));
        button(w, QStringLiteral("리셋"))->click();
        QCOMPARE(spin->value(), 0);
        QVERIFY(delayIs(core, 0.0));
        // The spin box keeps the offset within its range.
        spin->setValue(29800);
        button(w, QStringLiteral("+500ms"))->click();
        QCOMPARE(spin->value(), 30000);
        QVERIFY(delayIs(core, 30.0));
        spin->setValue(-29950);
        button(w, QStringLiteral("-100ms"))->click();
        QVERIFY(delayIs(core, -30.0));
    }

    void applyLoadsTheEditedTextAsTheSubtitle()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QVERIFY(loadClip(core));
        SubtitleEditorWidget w(&core);
        QSignalSpy reloaded(&w, &SubtitleEditorWidget::subtitleReloaded);

        // Nothing to apply yet.
        button(w, QStringLiteral("적용 (MPV 재로드)"))->click();
        QCOMPARE(reloaded.count(), 0);

        editor(w)->setPlainText(kSrt);
        // The offset is the engine's subtitle delay, which the new track keeps.
        w.findChild<QSpinBox *>(QStringLiteral("syncOffset"))->setValue(700);
        button(w, QStringLiteral("적용 (MPV 재로드)"))->click();
        QVERIFY(reloaded.wait(kEventPatienceMs));
        const QString working = reloaded.at(0).at(0).toString();
        QCOMPARE(working, SubtitleEditorWidget::workingFilePath());
        QCOMPARE(QFileInfo(working).absolutePath(), PrivateTemp::folder());
        QCOMPARE(readAll(working), QString(kSrt).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8());
        QVERIFY(delayIs(core, 0.7));

        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto subs = externalSubtitles(core);
                return subs.size() == 1 && subs.first().value(QStringLiteral("selected")).toBool()
                    && subs.first().value(QStringLiteral("external-filename")).toString() == working;
            }(),
            kEventPatienceMs);
        // 1 s into the paused clip is 0.3 s into the subtitle, delayed by 0.7 s:
        // its first line. (The seek comes once the track is there: a paused
        // frame shown while libmpv still opens a track never gets its lines.)
        core.seek(1.0, false);
        QCOMPARE(lineOnceShown(core, QStringLiteral("안녕하세요")), QStringLiteral("안녕하세요"));

        // A second apply replaces the track instead of adding another: once
        // the engine shows the edited line, one selected track is left. (The
        // list itself may read as before: the new track takes the old one's
        // number and name.)
        editor(w)->setPlainText(QString(kSrt).replace(QStringLiteral("안녕하세요"), QStringLiteral("고친 줄")));
        button(w, QStringLiteral("적용 (MPV 재로드)"))->click();
        QVERIFY(reloaded.wait(kEventPatienceMs));
        QVERIFY(readAll(working).contains("고친 줄"));
        QCOMPARE(lineOnceShown(core, QStringLiteral("고친 줄")), QStringLiteral("고친 줄"));
        const auto subs = externalSubtitles(core);
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs.first().value(QStringLiteral("selected")).toBool());
        // The engine showing the working copy does not replace the editor's text.
        QVERIFY(editor(w)->toPlainText().contains(QStringLiteral("고친 줄")));
        QCOMPARE(fileLabel(w), QStringLiteral("자막 파일 없음"));
    }

    void applyDoesNotFollowPlantedLinks()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QTemporaryDir victims;
        const QString sharedVictim = victims.filePath(QStringLiteral("shared.txt"));
        const QString privateVictim = victims.filePath(QStringLiteral("private.txt"));
        QVERIFY(writeFile(sharedVictim, "keep me"));
        QVERIFY(writeFile(privateVictim, "keep me too"));
        // The name the working copy once had in the shared temporary folder,
        // and its name in the private folder.
        const QString oldName = QDir::temp().filePath(PrivateTemp::SubtitleEditFile);
        QFile::remove(oldName);
        QVERIFY(QFile::link(sharedVictim, oldName));
        const QString working = SubtitleEditorWidget::workingFilePath();
        QVERIFY(!working.isEmpty());
        QFile::remove(working);
        QVERIFY(QFile::link(privateVictim, working));

        SubtitleEditorWidget w(&core);
        QSignalSpy reloaded(&w, &SubtitleEditorWidget::subtitleReloaded);
        editor(w)->setPlainText(kSrt);
        button(w, QStringLiteral("적용 (MPV 재로드)"))->click();
        QVERIFY(reloaded.wait(kEventPatienceMs));
        QCOMPARE(readAll(sharedVictim), QByteArray("keep me"));
        QCOMPARE(readAll(privateVictim), QByteArray("keep me too"));
        QVERIFY(!QFileInfo(working).isSymLink());
        QVERIFY(readAll(working).contains("안녕하세요"));
        QFile::remove(oldName);
    }

    void saveAsksOnceThenWritesAndReloads()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("edited.vtt"));
        SubtitleEditorWidget w(nullptr);
        SubtitleEditorWidget::Timing longNotice;
        longNotice.savedNoticeMs = 600000;
        w.setTiming(longNotice);

        const QString typed = QStringLiteral("WEBVTT\n\n00:00.000 --> 00:01.000\n<b>그대로</b> {\\an8}\n");
        editor(w)->setPlainText(typed);
        button(w, QStringLiteral("파일로 저장"))->click();
        QVERIFY(answerSaveDialog(w, target));
        // Written as typed, no conversion for the extension.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(target), QString(typed).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8(),
                                  kEventPatienceMs);
        QCOMPARE(w.filePath(), target);
        QTRY_COMPARE_WITH_TIMEOUT(fileLabel(w), QStringLiteral("edited.vtt [저장됨]"), kEventPatienceMs);

        // Later saves write to the same file without asking.
        SubtitleEditorWidget::Timing shortNotice;
        shortNotice.savedNoticeMs = 1;
        w.setTiming(shortNotice);
        editor(w)->setPlainText(QStringLiteral("두 번째 저장\n"));
        button(w, QStringLiteral("파일로 저장"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(readAll(target), QByteArray("두 번째 저장\r\n"), kEventPatienceMs);
        for (QFileDialog *dialog : w.findChildren<QFileDialog *>())
            QVERIFY(!dialog->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(fileLabel(w), QStringLiteral("edited.vtt"), kEventPatienceMs);

        // Reload shows the file, also when it was changed outside: a UTF-16
        // file with a byte-order mark and CR LF line ends reads correctly.
        QByteArray utf16("\xFF\xFE", 2);
        const QString outside = QStringLiteral("1\r\n00:00:00,000 --> 00:00:01,000\r\n유니코드 자막 ✓\r\n");
        utf16.append(reinterpret_cast<const char *>(outside.utf16()), outside.size() * 2);
        QVERIFY(writeFile(target, utf16));
        editor(w)->setPlainText(QStringLiteral("버릴 편집"));
        button(w, QStringLiteral("다시 불러오기"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(editor(w)->toPlainText(),
                                  QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\n유니코드 자막 ✓\n"),
                                  kEventPatienceMs);

        // A file without a byte-order mark is read as UTF-8.
        QVERIFY(writeFile(target, "plain \xEC\x9E\x90\xEB\xA7\x89\n"));
        button(w, QStringLiteral("다시 불러오기"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(editor(w)->toPlainText(), QStringLiteral("plain 자막\n"), kEventPatienceMs);

        // A file that is gone: the label says so and the text stays.
        QVERIFY(QFile::remove(target));
        button(w, QStringLiteral("다시 불러오기"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(fileLabel(w), QStringLiteral("파일 열기 실패: ") + target, kEventPatienceMs);
        QCOMPARE(editor(w)->toPlainText(), QStringLiteral("plain 자막\n"));
    }

    void unwritableTargetShowsAMessage()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/subs.srt");
        SubtitleEditorWidget w(nullptr);
        editor(w)->setPlainText(kSrt);
        button(w, QStringLiteral("파일로 저장"))->click();
        QVERIFY(answerSaveDialog(w, target));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(target), kEventPatienceMs);

        // The folder disappears: the next save cannot write.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "a file where the folder was"));
        QTRY_VERIFY_WITH_TIMEOUT(button(w, QStringLiteral("파일로 저장"))->isEnabled(), kEventPatienceMs);
        button(w, QStringLiteral("파일로 저장"))->click();
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = w.findChild<QMessageBox *>()) != nullptr && box->isVisible(), kEventPatienceMs);
        QCOMPARE(box->windowTitle(), QStringLiteral("저장 실패"));
        QCOMPARE(box->text(), QStringLiteral("파일을 저장할 수 없습니다:\n") + target
                                  + QStringLiteral("\n저장할 폴더를 찾을 수 없습니다"));
        QCOMPARE(w.filePath(), target);
        box->close();
    }

    // Saving onto a read-only disk, over a file there or as a new one: the
    // message says why, and the file there stays as it was.
    void aReadOnlyDiskIsNamedAsTheReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("over a file there") << QStringLiteral("there.srt");
        QTest::newRow("a new file") << QStringLiteral("new.srt");
    }

    void aReadOnlyDiskIsNamedAsTheReason()
    {
        QFETCH(QString, name);
        quenlark::test::ReadOnlyFolder disk({{QStringLiteral("there.srt"), QByteArray("the user's subtitle\n")}});
        if (!disk.isReady())
            QSKIP("a read-only disk of the test's own needs root");
        const QString target = disk.filePath(name);
        SubtitleEditorWidget w(nullptr);
        editor(w)->setPlainText(kSrt);
        button(w, QStringLiteral("파일로 저장"))->click();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = w.findChild<QFileDialog *>(QStringLiteral("subtitleSaveDialog"))) != nullptr
                                     && dialog->isVisible(),
                                 kEventPatienceMs);
        // The dialog asked before it let an existing file be chosen.
        Q_EMIT dialog->fileSelected(target);
        dialog->close();
        QMessageBox *box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = w.findChild<QMessageBox *>()) != nullptr && box->isVisible(), kEventPatienceMs);
        QCOMPARE(box->windowTitle(), QStringLiteral("저장 실패"));
        QCOMPARE(box->text(), QStringLiteral("파일을 저장할 수 없습니다:\n") + target
                                  + QStringLiteral("\n읽기 전용 디스크에는 저장할 수 없습니다"));
        QCOMPARE(readAll(disk.filePath(QStringLiteral("there.srt"))), QByteArray("the user's subtitle\n"));
        QVERIFY(!QFileInfo::exists(disk.filePath(QStringLiteral("new.srt"))));
        box->close();
    }

    // A file the user may not write: another user's is named as such, not
    // as a read-only file; the user's own file marked read-only is. The file
    // stays as it was.
    void whoseFileItIsIsTheReason_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's file") << false << QStringLiteral("다른 사용자의 파일이라 덮어쓸 권한이 없습니다");
        QTest::newRow("own read-only file") << true << QStringLiteral("읽기 전용 파일이라 덮어쓸 수 없습니다");
    }

    void whoseFileItIsIsTheReason()
    {
        QFETCH(bool, own);
        QFETCH(QString, reason);
        if (::geteuid() != 0)
            QSKIP("files of other users need root");
        using quenlark::test::AsOtherUser;
        quenlark::test::SharedFolder folder;
        QVERIFY(folder.isReady());
        const QString target = folder.filePath(QStringLiteral("theirs.srt"));
        QVERIFY(writeFile(target, "the file as it was\n"));
        const uid_t owner = own ? AsOtherUser::kUser : AsOtherUser::kOtherUser;
        QCOMPARE(::chown(QFile::encodeName(target).constData(), owner, owner), 0);
        QVERIFY(QFile::setPermissions(target, own ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                                  : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                        | QFile::ReadOther));

        SubtitleEditorWidget w(nullptr);
        editor(w)->setPlainText(kSrt);
        button(w, QStringLiteral("파일로 저장"))->click();
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = openSaveDialog(w)) != nullptr, kEventPatienceMs);
        QMessageBox *box = nullptr;
        {
            AsOtherUser user;
            QVERIFY(user.isReady());
            // The dialog asked before it let an existing file be chosen.
            Q_EMIT dialog->fileSelected(target);
            dialog->close();
            QTRY_VERIFY_WITH_TIMEOUT((box = w.findChild<QMessageBox *>()) != nullptr && box->isVisible(),
                                     kEventPatienceMs);
        }
        QCOMPARE(box->windowTitle(), QStringLiteral("저장 실패"));
        QCOMPARE(box->text(), QStringLiteral("파일을 저장할 수 없습니다:\n") + target + QStringLiteral("\n") + reason);
        QCOMPARE(readAll(target), QByteArray("the file as it was\n"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("theirs.srt")});
        box->close();
    }

    void opensTheSubtitleTheEngineIsShowing()
    {
        QTemporaryDir dir;
        const QString external = dir.filePath(QStringLiteral("playing.srt"));
        QVERIFY(writeFile(external, QString(kSrt).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8()));
        MpvCore core;
        QVERIFY(core.initialize(0));
        SubtitleEditorWidget w(&core);
        QVERIFY(loadClip(core));
        core.command({MpvCommand::SubAdd, external, QStringLiteral("select")});
        QTRY_COMPARE_WITH_TIMEOUT(editor(w)->toPlainText(), kSrt, kEventPatienceMs);
        QCOMPARE(fileLabel(w), QStringLiteral("playing.srt"));
        QCOMPARE(w.filePath(), external);

        // Text the user has changed is not replaced by another subtitle.
        const QString second = dir.filePath(QStringLiteral("second.srt"));
        QVERIFY(writeFile(second, "1\r\n00:00:00,000 --> 00:00:01,000\r\nother\r\n"));
        editor(w)->insertPlainText(QStringLiteral("내 편집 "));
        const QString edited = editor(w)->toPlainText();
        QSignalSpy tracks(&core, &MpvCore::tracksChanged);
        core.command({MpvCommand::SubAdd, second, QStringLiteral("select")});
        QTRY_VERIFY_WITH_TIMEOUT(
            core.property(MpvProperty::CurrentSubExternalFilename).toString() == second, kEventPatienceMs);
        QVERIFY(tracks.count() > 0 || tracks.wait(kEventPatienceMs));
        QCOMPARE(editor(w)->toPlainText(), edited);
        QCOMPARE(w.filePath(), external);
    }

    // A subtitle over the editor's size limit is not opened: laying out
    // megabytes in the text pane would hold the window for seconds. The
    // editor says why, keeps nothing of the earlier file, and leaves the
    // file as it is; one at the limit opens.
    void opensOnlyFilesWithinTheSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("opens");
        QTest::newRow("at the limit") << SubtitleEditorWidget::kMaxFileBytes << true;
        QTest::newRow("one byte over") << SubtitleEditorWidget::kMaxFileBytes + 1 << false;
        QTest::newRow("20 MB") << (qint64(20) << 20) << false;
    }

    void opensOnlyFilesWithinTheSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.srt"));
        QVERIFY(writeFile(first, kSrt.toUtf8()));
        // A valid subtitle of exactly `size` bytes: one cue whose line fills it.
        const QByteArray head = "1\n00:00:00,000 --> 00:00:01,000\n";
        const QByteArray bytes = head + QByteArray(size - head.size() - 1, 'x') + '\n';
        QCOMPARE(bytes.size(), size);
        const QString big = dir.filePath(QStringLiteral("big.srt"));
        QVERIFY(writeFile(big, bytes));

        MpvCore core;
        QVERIFY(core.initialize(0));
        SubtitleEditorWidget w(&core);
        QVERIFY(loadClip(core));
        core.command({MpvCommand::SubAdd, first, QStringLiteral("select")});
        QTRY_COMPARE_WITH_TIMEOUT(editor(w)->toPlainText(), kSrt, kEventPatienceMs);
        core.command({MpvCommand::SubAdd, big, QStringLiteral("select")});
        // The label names the file once the editor has opened or refused it.
        QTRY_VERIFY_WITH_TIMEOUT(fileLabel(w).contains(QStringLiteral("big.srt")), kEventPatienceMs);
        if (opens) {
            QCOMPARE(fileLabel(w), QStringLiteral("big.srt"));
            QCOMPARE(editor(w)->toPlainText().toUtf8(), bytes);
            QCOMPARE(w.filePath(), big);
        } else {
            QVERIFY2(fileLabel(w).startsWith(QStringLiteral("자막 파일이 너무 커서 편집기에서 열 수 없습니다")),
                     qPrintable(fileLabel(w)));
            QVERIFY(editor(w)->document()->isEmpty());
            QVERIFY(w.filePath().isEmpty());
            // A file never read has no form to show.
            const auto *encoding = w.findChild<QComboBox *>(QStringLiteral("subtitleEncoding"));
            QCOMPARE(encoding->itemText(0), QStringLiteral("원래 형식 (읽지 않음)"));
            // Applying an empty editor sends nothing.
            QSignalSpy reloaded(&w, &SubtitleEditorWidget::subtitleReloaded);
            w.onApplyEdit();
            QCOMPARE(reloaded.count(), 0);
        }
        QCOMPARE(readAll(big), bytes);
    }

    // libmpv tells of the same subtitle track more than once. A file refused
    // as too large is not read again at each telling: for as long as such a
    // read ran, the editor named the refused file as its own (a save would
    // have offered to write the empty editor over it) and its buttons were
    // off. Once another subtitle has played, the file is tried again.
    void aRefusedFileIsNotReadAgainAtEachTelling()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.srt"));
        QVERIFY(writeFile(first, kSrt.toUtf8()));
        const QByteArray head = "1\n00:00:00,000 --> 00:00:01,000\n";
        const QString big = dir.filePath(QStringLiteral("big.srt"));
        QVERIFY(writeFile(big, head + QByteArray(SubtitleEditorWidget::kMaxFileBytes, 'x') + '\n'));

        MpvCore core;
        QVERIFY(core.initialize(0));
        SubtitleEditorWidget w(&core);
        QVERIFY(loadClip(core));
        core.command({MpvCommand::SubAdd, big, QStringLiteral("select")});
        QTRY_VERIFY_WITH_TIMEOUT(fileLabel(w).startsWith(QStringLiteral("자막 파일이 너무 커서")), kEventPatienceMs);
        QPushButton *reload = button(w, QStringLiteral("다시 불러오기"));
        QVERIFY(reload);
        QTRY_VERIFY_WITH_TIMEOUT(reload->isEnabled(), kEventPatienceMs);

        // libmpv tells again; the page asks which file plays, and the answer
        // to a question asked after it comes after its own.
        const auto telling = [&core] {
            emit core.tracksChanged();
            bool answered = false;
            core.propertyAsync(QString::fromLatin1(MpvProperty::CurrentSubExternalFilename),
                               [&answered](const QVariant &) { answered = true; });
            return QTest::qWaitFor([&answered] { return answered; }, kEventPatienceMs);
        };
        for (int i = 0; i < 3; ++i) {
            QVERIFY(telling());
            QVERIFY(w.filePath().isEmpty());
            QVERIFY(reload->isEnabled());
        }
        QVERIFY(editor(w)->document()->isEmpty());

        // Another subtitle, then the big one again: it is tried (and refused) anew.
        core.command({MpvCommand::SubAdd, first, QStringLiteral("select")});
        QTRY_COMPARE_WITH_TIMEOUT(editor(w)->toPlainText(), kSrt, kEventPatienceMs);
        core.command({MpvCommand::SubAdd, big, QStringLiteral("select")});
        QTRY_VERIFY_WITH_TIMEOUT(fileLabel(w).startsWith(QStringLiteral("자막 파일이 너무 커서")), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(editor(w)->document()->isEmpty(), kEventPatienceMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.filePath().isEmpty(), kEventPatienceMs);
    }
};

QUENLARK_TEST_MAIN(TestSubtitleEditor)
#include "tst_subtitleeditor.moc"
