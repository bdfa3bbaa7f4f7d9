#include "engine/Redaction.h"
#include "support/TestEnv.h"

class TestRedaction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redacts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local path") << "/home/user/Music/a b.flac" << "/home/user/Music/a b.flac";
        QTest::newRow("plain url") << "https://example.com/v.mp4?t=10" << "https://example.com/v.mp4?t=10";
        QTest::newRow("user info") << "https://alice:s3cret@dav.example.com/x.mkv"
                                   << "https://dav.example.com/x.mkv";
        QTest::newRow("smb user") << "smb://bob@nas/share/a.mp4" << "smb://nas/share/a.mp4";
        QTest::newRow("access token") << "https://graph.example.com/f?access_token=abc.def&x=1"
                                      << "https://graph.example.com/f?access_token=***&x=1";
        QTest::newRow("api key and signature")
            << "http://h/p?apikey=K1&Signature=zz&name=n" << "http://h/p?apikey=***&Signature=***&name=n";
        QTest::newRow("oauth fragment") << "http://127.0.0.1:9876/callback#access_token=tok&state=s"
                                        << "http://127.0.0.1:9876/callback#access_token=***&state=s";
        QTest::newRow("at in path is not user info") << "https://h/users/@me/a.mp4"
                                                     << "https://h/users/@me/a.mp4";
        QTest::newRow("password in userinfo with at")
            << "ftp://u:p@ss@host/x" << "ftp://host/x";
    }
    void redacts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redactAddress(input), expected);
    }
};

QUENLARK_TEST_MAIN(TestRedaction)
#include "tst_redaction.moc"
