// Qt's own words (file dialog, standard buttons) come from Qt's Korean
// catalogue once it is installed, as the player's start does: looked up
// through Qt's translator and seen in a real file dialog and message box.
#include "platform/ToolkitTranslations.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

bool hasHangul(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    return false;
}

} // namespace

class TestToolkitTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtDialogsSpeakKorean()
    {
        // Qt alone speaks English.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
        QVERIFY(ToolkitTranslations::installKorean());
        QVERIFY(ToolkitTranslations::installKorean()); // once; the second call reports the first

        for (const auto &[context, source] :
             {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Files of type:"},
              std::pair{"QMessageBox", "Show Details..."}}) {
            const QString translated = QCoreApplication::translate(context, source);
            QVERIFY2(hasHangul(translated), qPrintable(QStringLiteral("%1 %2 -> %3").arg(context, source, translated)));
        }

        // Qt's own file dialog (not the desktop's) as the player opens it.
        QFileDialog dialog(nullptr, QStringLiteral("파일 열기"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.show();
        for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
            QVERIFY2(label && hasHangul(label->text()), name);
        }
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        for (QAbstractButton *button : buttons->buttons())
            QVERIFY2(hasHangul(button->text()), qPrintable(button->text()));
        dialog.reject();

        QMessageBox box(QMessageBox::Warning, QStringLiteral("알림"), QStringLiteral("내용"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QVERIFY(hasHangul(box.button(QMessageBox::Cancel)->text()));
    }
};

QUENLARK_TEST_MAIN(TestToolkitTranslations)
#include "tst_toolkittranslations.moc"
