// The subtitle search dialog against a loopback subtitle and translation
// service: the search after showing, the result cells, download, optional
// translation, and failures shown in Korean while the dialog stays open.
#include "base/SettingsStores.h"
#include "platform/SecretStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/SubtitleServiceData.h"
#include "support/TestEnv.h"
#include "web/SubtitleSearchDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

using quenlark::test::LoopbackHttpServer;
using quenlark::test::storeSecret;
using quenlark::test::subtitleHit;
using quenlark::test::subtitleSearchReply;

// Lets the reply type be a QTest data column, as failedSearchesSayWhatHappened_data needs;
// addColumn accepts only types the meta-type system knows.
Q_DECLARE_METATYPE(LoopbackHttpServer::Response)

namespace {

// One cue in SubRip form: index, a timed line with "-->", then text. serveDownload serves it by
// default, and the saved file must equal it byte for byte. The tests refuse bodies without such a
// timed line, so this body is the minimal one that passes.
const QByteArray SubtitleBody = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";

} // namespace

// Each test uses one loopback server for search, download and translation, and one temporary
// folder that holds the video file; init resets routes, recorded requests, translator secrets and
// leftover .srt files, so counts and folder listings start from the same state in every test.
class TestSubtitleSearchDialog : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;
    // The video lives here, and a downloaded or translated subtitle is saved beside it:
    // savedPath() is compared against dir_.filePath(...).
    QTemporaryDir dir_;
    QString video_;

    // The helpers below find the dialog's widgets by object name; each returns null if no child
    // has that name.
    static QLabel *status(SubtitleSearchDialog &d)
    {
        return d.findChild<QLabel *>(QStringLiteral("subtitleSearchStatus"));
    }
    static QTableWidget *table(SubtitleSearchDialog &d)
    {
        return d.findChild<QTableWidget *>(QStringLiteral("subtitleResults"));
    }
    static QPushButton *downloadButton(SubtitleSearchDialog &d)
    {
        return d.findChild<QPushButton *>(QStringLiteral("subtitleDownload"));
    }
    // The error box may not exist until an error has happened, so callers check it for null before
    // using it.
    static QMessageBox *errorBox(SubtitleSearchDialog &d)
    {
        return d.findChild<QMessageBox *>(QStringLiteral("subtitleErrorBox"));
    }

    // Routes the search endpoint to a reply built from the given hits; with no hits the dialog
    // sends two requests (see noResultsLeavesDownloadOff).
    void serveResults(const QJsonArray &data)
    {
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), subtitleSearchReply(data));
    }

    // Download takes two steps: a POST answers JSON with a link back to this server and a file
    // name, and a GET of that link serves the body with the given content type. The file name
    // decides the saved file's name, e.g. "Some.Movie.ko.srt" is saved as dir_/Some.Movie.ko.srt.
    void serveDownload(const QString &fileName, const QByteArray &body = SubtitleBody,
                       const QByteArray &type = "application/x-subrip")
    {
        server_.route("POST", QStringLiteral("/api/v1/download"),
                      QJsonDocument(QJsonObject{{QStringLiteral("link"),
                                                 server_.baseUrl().toString() + QStringLiteral("/files/9")},
                                                {QStringLiteral("file_name"), fileName}})
                          .toJson());
        server_.route("GET", QStringLiteral("/files/9"), body, type);
    }

    // Shows the dialog and waits for its search's results.
    bool showWithResults(SubtitleSearchDialog &dialog)
    {
        // Showing is what starts the search (see searchStartsOnlyOnceShown).
        dialog.show();
        // Returns false on timeout instead of failing here, so the caller's QVERIFY reports the
        // failure.
        return QTest::qWaitFor([&] { return table(dialog)->rowCount() > 0; }, quenlark::test::kEventPatienceMs);
    }

    // Shows the dialog, ticks the translation box and downloads the first hit.
    bool downloadFirstWithTranslation(SubtitleSearchDialog &dialog)
    {
        // Download acts on the current row, which is row 0 once results arrive (see
        // resultCellsAndFirstRow).
        if (!showWithResults(dialog))
            return false;
        dialog.findChild<QCheckBox *>(QStringLiteral("subtitleAutoTranslate"))->setChecked(true);
        QTest::mouseClick(downloadButton(dialog), Qt::LeftButton);
        // Returns as soon as the click is sent; the caller waits for accepted() or for the error
        // box.
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server_.start());
        QVERIFY(dir_.isValid());
        // The name appears in the dialog's window title and is the folder listings' only file
        // before any download.
        video_ = dir_.filePath(QStringLiteral("Some.Movie.2020.mkv"));
        QFile video(video_);
        QVERIFY(video.open(QIODevice::WriteOnly));
        // Written once for all tests; the bytes themselves are never checked.
        video.write(QByteArray(300000, 'm'));
    }

    void init()
    {
        // Routes and requests from an earlier test would change the request counts compared below.
        server_.clearRoutes();
        server_.clearRequests();
        QVERIFY(quenlark::test::useLoopbackSubtitleServices(server_.baseUrl()));
        // Empty translator secrets keep translation off unless a test stores a key itself.
        QVERIFY(storeSecret(SecretStore::DeeplApiKey, QString()));
        QVERIFY(storeSecret(SecretStore::PapagoClientSecret, QString()));
        // Removes subtitles saved earlier, so the exact folder listings in the refusal tests see
        // only this test's files.
        for (const QString &name : QDir(dir_.path()).entryList({QStringLiteral("*.srt")}, QDir::Files))
            QFile::remove(dir_.filePath(name));
    }

    // A missing key is reported before any request is made, and the dialog stays open with
    // download off.
    void noKeyShowsTheErrorInKorean()
    {
        QVERIFY(storeSecret(SecretStore::OpenSubtitlesApiKey, QString()));
        SubtitleSearchDialog dialog(video_);
        dialog.show();
        const QString message =
            QStringLiteral("OpenSubtitles API 키가 설정되지 않았습니다.\n설정 → 자막 탭에서 API 키를 입력해 주세요.");
        QTRY_VERIFY(errorBox(dialog) && errorBox(dialog)->isVisible());
        QCOMPARE(errorBox(dialog)->text(), message);
        QCOMPARE(errorBox(dialog)->windowTitle(), QStringLiteral("자막 오류"));
        QCOMPARE(status(dialog)->text(), QStringLiteral("오류: ") + message);
        QVERIFY(!downloadButton(dialog)->isEnabled());
        QVERIFY(dialog.isVisible());
        // The empty request list shows the key check comes before the search.
        QVERIFY(server_.requests().isEmpty());
    }

    // Building the dialog sends nothing and already shows the searching text; the one hit is found
    // by the first request, so exactly one request reaches the server.
    void searchStartsOnlyOnceShown()
    {
        serveResults({subtitleHit(1, QStringLiteral("a.srt"), QStringLiteral("ko"), 1, 0, false)});
        SubtitleSearchDialog dialog(video_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("자막 검색 — Some.Movie.2020.mkv"));
        QCOMPARE(status(dialog)->text(), QStringLiteral("자막을 검색하는 중..."));
        QVERIFY(showWithResults(dialog));
        QCOMPARE(server_.requests().size(), 1);
    }

    void resultCellsAndFirstRow()
    {
        // These hits show how values become cells: 8.26 is shown as "8.3", 0.0 as "-", true as
        // "CC" and false as an empty cell, and the language is upper-cased.
        serveResults({subtitleHit(11, QStringLiteral("Some.Movie.ko.srt"), QStringLiteral("ko"), 1234, 8.26, true),
                      subtitleHit(12, QStringLiteral("Some.Movie.en.srt"), QStringLiteral("en"), 99, 0.0, false)});
        SubtitleSearchDialog dialog(video_);
        QVERIFY(showWithResults(dialog));
        QTableWidget *t = table(dialog);
        QCOMPARE(t->rowCount(), 2);
        const QStringList first = {QStringLiteral("Some.Movie.ko.srt"), QStringLiteral("KO"), QStringLiteral("1234"),
                                   QStringLiteral("8.3"), QStringLiteral("CC")};
        const QStringList second = {QStringLiteral("Some.Movie.en.srt"), QStringLiteral("EN"), QStringLiteral("99"),
                                    QStringLiteral("-"), QString()};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(t->item(0, column)->text(), first.at(column));
            QCOMPARE(t->item(1, column)->text(), second.at(column));
            // Only the first row is drawn in this colour; the second must differ in every column.
            QCOMPARE(t->item(0, column)->foreground().color(), QColor(QStringLiteral("#4fc3f7")));
            QVERIFY(t->item(1, column)->foreground().color() != QColor(QStringLiteral("#4fc3f7")));
        }
        QCOMPARE(t->currentRow(), 0);
        QCOMPARE(status(dialog)->text(), QStringLiteral("2개의 자막을 찾았습니다."));
        QVERIFY(downloadButton(dialog)->isEnabled());
    }

    // With no hits, download stays off, and calling its slot directly sends no request.
    void noResultsLeavesDownloadOff()
    {
        serveResults({});
        SubtitleSearchDialog dialog(video_);
        dialog.show();
        QTRY_COMPARE(status(dialog)->text(), QStringLiteral("검색 결과가 없습니다. 다른 언어로 시도해 보세요."));
        QCOMPARE(server_.requests().size(), 2); // the hash request, then the name query
        QCOMPARE(table(dialog)->rowCount(), 0);
        QVERIFY(!downloadButton(dialog)->isEnabled());
        dialog.onDownloadClicked(); // nothing to download
        // Still two requests: the direct call found no row and asked the server for nothing.
        QCOMPARE(server_.requests().size(), 2);
    }

    // A reply that is no search answer, or none at all, is no empty search:
    // the dialog says what went wrong.
    void failedSearchesSayWhatHappened_data()
    {
        QTest::addColumn<LoopbackHttpServer::Response>("reply");
        QTest::addColumn<QString>("shown");
        const QString unreadable = QStringLiteral("오류: 자막 검색 실패: 서버의 응답을 읽을 수 없습니다 (알 수 없는 형식)");
        const auto answer = [](const QByteArray &body, const QByteArray &type) {
            LoopbackHttpServer::Response response;
            response.body = body;
            response.contentType = type;
            return response;
        };
        // Bytes that are not valid JSON, served as JSON.
        QTest::newRow("garbage") << answer("\x01\xff{{not json", "application/json") << unreadable;
        QTest::newRow("web page") << answer("<!DOCTYPE html><html><body>Maintenance</body></html>", "text/html")
                                  << unreadable;
        // Each row from here on is valid JSON that lacks a "data" list of hit objects; each gives
        // the same unreadable-reply message.
        QTest::newRow("object without data") << answer("{\"results\": []}", "application/json") << unreadable;
        QTest::newRow("data that is no list") << answer("{\"data\": {\"id\": 1}}", "application/json") << unreadable;
        QTest::newRow("list instead of an object") << answer("[{\"data\": []}]", "application/json") << unreadable;
        QTest::newRow("hits that are no hits") << answer("{\"data\": [1, \"two\", null]}", "application/json")
                                               << unreadable;
        // The reply sends the search back to its own path, so the dialog keeps being redirected
        // until it gives up.
        QTest::newRow("redirect loop")
            << LoopbackHttpServer::redirect(QUrl(QStringLiteral("/api/v1/subtitles")))
            << QStringLiteral("오류: 자막 검색 실패: 서버가 주소를 계속 다른 곳으로 넘겨 중단했습니다 (리디렉션 반복)");
    }
    void failedSearchesSayWhatHappened()
    {
        QFETCH(LoopbackHttpServer::Response, reply);
        QFETCH(QString, shown);
        // The data function holds only a relative path, so the test function turns it into an
        // absolute address on this server.
        if (reply.status == 302) // the address the reply sends the search on to is this server's
            reply.headers = {{"Location", server_.baseUrl().resolved(QUrl(reply.headers.at(0).second)).toEncoded()}};
        server_.route("GET", QStringLiteral("/api/v1/subtitles"), reply);
        SubtitleSearchDialog dialog(video_);
        const QString searching = status(dialog)->text();
        dialog.show();
        // Waits for the status to change from the searching text, since the failure's text differs
        // by row.
        QTRY_VERIFY_WITH_TIMEOUT(status(dialog)->text() != searching, quenlark::test::kEventPatienceMs);
        QCOMPARE(status(dialog)->text(), shown);
        QVERIFY(errorBox(dialog) && errorBox(dialog)->isVisible());
        // The box shows the status text without its "오류: " prefix.
        QCOMPARE(errorBox(dialog)->text(), shown.mid(QStringLiteral("오류: ").size()));
        QCOMPARE(table(dialog)->rowCount(), 0);
        QVERIFY(!downloadButton(dialog)->isEnabled());
    }

    // A ticked translation box with no translator key still saves the plain download and accepts
    // the dialog; no request goes to a translator.
    void downloadWithTickedBoxButNoKeysAccepts()
    {
        serveResults({subtitleHit(11, QStringLiteral("x.srt"), QStringLiteral("ko"), 5, 0, false)});
        serveDownload(QStringLiteral("Some.Movie.ko.srt"));
        SubtitleSearchDialog dialog(video_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QVERIFY(downloadFirstWithTranslation(dialog));
        // Waits up to 30 seconds for the download to finish and accept the dialog.
        QVERIFY(accepted.wait(30000));
        QCOMPARE(dialog.savedPath(), dir_.filePath(QStringLiteral("Some.Movie.ko.srt")));
        QFile saved(dialog.savedPath());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), SubtitleBody);
        for (const auto &request : server_.requests())
            QVERIFY(!request.path.contains(QLatin1String("translate")) && !request.path.contains(QLatin1String("papago")));
    }

    // An English hit with a DeepL key: the translation is saved as "<name>_ko.srt" beside the
    // download, and the untranslated file is kept.
    void translationGivesTheKoreanFile()
    {
        QVERIFY(storeSecret(SecretStore::DeeplApiKey, QStringLiteral("deepl-key")));
        serveResults({subtitleHit(11, QStringLiteral("x.srt"), QStringLiteral("en"), 5, 0, false)});
        serveDownload(QStringLiteral("Some.Movie.en.srt"));
        const QJsonObject reply{
            {QStringLiteral("translations"),
             QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n안녕\n")}}}}};
        // The translator's reply carries the translated subtitle in translations[0].text.
        server_.route("POST", QStringLiteral("/v2/translate"), QJsonDocument(reply).toJson());
        SubtitleSearchDialog dialog(video_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QVERIFY(downloadFirstWithTranslation(dialog));
        QVERIFY(accepted.wait(30000));
        QCOMPARE(dialog.savedPath(), dir_.filePath(QStringLiteral("Some.Movie.en_ko.srt")));
        QCOMPARE(status(dialog)->text(), QStringLiteral("번역 완료: Some.Movie.en_ko.srt"));
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("Some.Movie.en.srt"))));
    }

    // The link answers 200 with something else than a subtitle (a login
    // page, a picture, text without a timed line): nothing is saved, nothing
    // goes to the translator, and the dialog says why and stays open.
    void aReplyThatIsNoSubtitleIsRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("reason");
        // This login page contains a timed line inside its HTML and is still refused as a web
        // page, so a timed line alone does not make a body pass.
        QTest::newRow("login page") << QByteArray("<!DOCTYPE html>\n<html><head><title>Log in</title></head>"
                                                  "<body><form>00:00:01,000 --> 00:00:02,000</form></body></html>\n")
                                    << QByteArray("text/html") << QStringLiteral("웹 페이지");
        // No doctype and leading white space; it is still refused as a web page.
        QTest::newRow("page without a doctype") << QByteArray("\n  <html lang=\"ko\"><body>로그인</body></html>")
                                                << QByteArray("text/html; charset=utf-8") << QStringLiteral("웹 페이지");
        // The explicit length keeps the bytes after the embedded NULs; without it QByteArray would
        // stop at the first NUL.
        QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QByteArray("image/png")
                                 << QStringLiteral("자막 파일이 아닙니다");
        QTest::newRow("text without a timed line") << QByteArray("Rate limit exceeded. Try again tomorrow.\n")
                                                   << QByteArray("text/plain") << QStringLiteral("시간이 붙은 자막 줄");
    }
    void aReplyThatIsNoSubtitleIsRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, reason);
        // A key and a translator route are set, so only the refusal can explain why no translation
        // request is made.
        QVERIFY(storeSecret(SecretStore::DeeplApiKey, QStringLiteral("deepl-key")));
        serveResults({subtitleHit(11, QStringLiteral("x.srt"), QStringLiteral("ko"), 5, 0, false)});
        serveDownload(QStringLiteral("Some.Movie.ko.srt"), body, type);
        server_.route("POST", QStringLiteral("/v2/translate"), QByteArray("{}"));
        SubtitleSearchDialog dialog(video_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QVERIFY(downloadFirstWithTranslation(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(errorBox(dialog) && errorBox(dialog)->isVisible(), quenlark::test::kEventPatienceMs);
        QVERIFY2(errorBox(dialog)->text().startsWith(QStringLiteral("자막 파일 다운로드 실패: ")),
                 qPrintable(errorBox(dialog)->text()));
        QVERIFY2(errorBox(dialog)->text().contains(reason), qPrintable(errorBox(dialog)->text()));
        QVERIFY(status(dialog)->text().startsWith(QStringLiteral("오류: 자막 파일 다운로드 실패: ")));
        QVERIFY(dialog.isVisible());
        QVERIFY(accepted.isEmpty());
        QVERIFY(dialog.savedPath().isEmpty());
        // Hidden files are listed too, so a leftover partial file would also fail this comparison.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Some.Movie.2020.mkv")}); // nothing saved, no leftover
        for (const auto &request : server_.requests())
            QVERIFY(!request.path.contains(QLatin1String("translate")));
        // Closes the box and the dialog, so nothing is still open when the dialog is destroyed.
        errorBox(dialog)->accept();
        dialog.reject();
    }

    // The translator answers, but with no subtitle (9 bytes, "번역됨"):
    // checked as a download is, nothing is saved, and the dialog says why
    // and stays open; the downloaded subtitle stays.
    void aTranslationWithoutATimedLineIsRefused()
    {
        // The downloaded English subtitle is valid; only the translator's answer lacks a timed
        // line.
        QVERIFY(storeSecret(SecretStore::DeeplApiKey, QStringLiteral("deepl-key")));
        serveResults({subtitleHit(11, QStringLiteral("x.srt"), QStringLiteral("en"), 5, 0, false)});
        serveDownload(QStringLiteral("Some.Movie.en.srt"));
        const QJsonObject reply{{QStringLiteral("translations"),
                                 QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("번역됨")}}}}};
        server_.route("POST", QStringLiteral("/v2/translate"), QJsonDocument(reply).toJson());
        SubtitleSearchDialog dialog(video_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QVERIFY(downloadFirstWithTranslation(dialog));
        QTRY_VERIFY_WITH_TIMEOUT(errorBox(dialog) && errorBox(dialog)->isVisible(), quenlark::test::kEventPatienceMs);
        QCOMPARE(errorBox(dialog)->text(),
                 QStringLiteral("DeepL 번역 실패: 받은 내용에서 시간이 붙은 자막 줄을 찾지 못했습니다."));
        QCOMPARE(status(dialog)->text(),
                 QStringLiteral("오류: DeepL 번역 실패: 받은 내용에서 시간이 붙은 자막 줄을 찾지 못했습니다."));
        QVERIFY(dialog.isVisible());
        QVERIFY(accepted.isEmpty());
        QVERIFY(downloadButton(dialog)->isEnabled());
        // The download stays on disk; only the translation is missing.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("Some.Movie.2020.mkv"), QStringLiteral("Some.Movie.en.srt")}));
        errorBox(dialog)->accept();
        dialog.reject();
    }

    void failedTranslationKeepsTheDialogOpen()
    {
        QVERIFY(storeSecret(SecretStore::DeeplApiKey, QStringLiteral("deepl-key")));
        serveResults({subtitleHit(11, QStringLiteral("x.srt"), QStringLiteral("en"), 5, 0, false)});
        serveDownload(QStringLiteral("Some.Movie.en.srt"));
        // A 403 from the translator is reported as an authentication failure with its HTTP code.
        LoopbackHttpServer::Response failure;
        failure.status = 403;
        server_.route("POST", QStringLiteral("/v2/translate"), failure);
        SubtitleSearchDialog dialog(video_);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QVERIFY(downloadFirstWithTranslation(dialog));
        QTRY_VERIFY(errorBox(dialog) && errorBox(dialog)->isVisible());
        QCOMPARE(errorBox(dialog)->text(),
                 QStringLiteral("DeepL 번역 실패: 인증에 실패했습니다 (HTTP 403). API 키를 확인하세요."));
        QVERIFY(status(dialog)->text().startsWith(QStringLiteral("오류: DeepL 번역 실패: ")));
        QVERIFY(dialog.isVisible());
        QVERIFY(accepted.isEmpty());
        // Download is enabled again after the failure, so the user can retry.
        QVERIFY(downloadButton(dialog)->isEnabled()); // a new download is the way on
        // After the failure the progress bar's maximum is 1.
        QCOMPARE(dialog.findChild<QProgressBar *>()->maximum(), 1);
        // No translated file is written when the translator fails.
        QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("Some.Movie.en_ko.srt"))));
        errorBox(dialog)->accept();
        dialog.reject();
        // Closing after the failure gives Rejected, since the dialog never accepted.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
};

QUENLARK_TEST_MAIN(TestSubtitleSearchDialog)
#include "tst_subtitlesearchdialog.moc"
