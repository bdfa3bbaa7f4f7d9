// The GPU's load and memory where the system tells them: the DRM files of
// the GPU in use (picked among several by its maker, then the boot GPU), the
// NVIDIA tool's running report, and nothing at all where neither is there.
#include "platform/GpuUsage.h"

#include "support/FileBytes.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

Q_DECLARE_METATYPE(GpuUsage::Reading)

namespace {

// Writes the file, making its folders.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(quenlark::test::writeFile(path, bytes));
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

constexpr qint64 kGiB = 1024LL * 1024 * 1024;

} // namespace

class TestGpuUsage : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch_;
    QString root_;

    // A machine with Intel's integrated graphics (the boot GPU, no figures)
    // and an AMD card with its figures; card1-DP-1 is a connector, no GPU.
    void makeTree()
    {
        root_ = scratch_.filePath(QStringLiteral("drm"));
        QDir(root_).removeRecursively();
        writeFile(root_ + QStringLiteral("/card0/device/vendor"), "0x8086\n");
        writeFile(root_ + QStringLiteral("/card0/device/boot_vga"), "1\n");
        writeFile(root_ + QStringLiteral("/card1/device/vendor"), "0x1002\n");
        writeFile(root_ + QStringLiteral("/card1/device/boot_vga"), "0\n");
        writeFile(root_ + QStringLiteral("/card1/device/gpu_busy_percent"), "37\n");
        writeFile(root_ + QStringLiteral("/card1/device/mem_info_vram_used"), QByteArray::number(2 * kGiB) + '\n');
        writeFile(root_ + QStringLiteral("/card1/device/mem_info_vram_total"), QByteArray::number(8 * kGiB) + '\n');
        writeFile(root_ + QStringLiteral("/card1-DP-1/status"), "connected\n");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        qRegisterMetaType<GpuUsage::Reading>();
    }

    void init() { makeTree(); }

    void deviceOfTheGpuInUse_data()
    {
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::addColumn<QString>("card");
        QTest::newRow("AMD (Mesa)") << "AMD" << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << false << "card1";
        QTest::newRow("Intel") << "Intel" << "Mesa Intel(R) UHD Graphics 630 (CFL GT2)" << false << "card0";
        QTest::newRow("software OpenGL") << "Mesa" << "llvmpipe (LLVM 15.0.6, 256 bits)" << true << "";
        QTest::newRow("maker not named, two GPUs") << "Mesa" << "virgl" << false << "";
        QTest::newRow("NVIDIA, no such card") << "NVIDIA Corporation" << "NVIDIA GeForce RTX 3060/PCIe/SSE2"
                                               << false << "";
    }

    void deviceOfTheGpuInUse()
    {
        QFETCH(QString, vendor);
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QFETCH(QString, card);
        const QString device = GpuUsage::drmDeviceFor(root_, {vendor, renderer, software});
        QCOMPARE(device, card.isEmpty() ? QString() : root_ + QLatin1Char('/') + card + QStringLiteral("/device"));
    }

    void bootGpuWinsAmongOneMakersCards()
    {
        writeFile(root_ + QStringLiteral("/card2/device/vendor"), "0x1002\n");
        writeFile(root_ + QStringLiteral("/card2/device/boot_vga"), "1\n");
        QCOMPARE(GpuUsage::drmDeviceFor(root_, {QStringLiteral("AMD"), QStringLiteral("Radeon"), false}),
                 root_ + QStringLiteral("/card2/device"));
    }

    // Sampling follows the files: a new figure shows at the next reading.
    void drmFiguresAreRead()
    {
        GpuUsage usage;
        usage.setDrmRoot(root_);
        QSignalSpy sampled(&usage, &GpuUsage::sampled);
        usage.start({QStringLiteral("AMD"), QStringLiteral("AMD Radeon RX 6600"), false}, 20);
        QVERIFY(sampled.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(usage.source(), GpuUsage::Source::DrmFiles);
        auto reading = sampled.first().first().value<GpuUsage::Reading>();
        QCOMPARE(reading.busyPercent, std::optional<double>(37));
        QCOMPARE(reading.vramUsedBytes, std::optional<qint64>(2 * kGiB));
        QCOMPARE(reading.vramTotalBytes, std::optional<qint64>(8 * kGiB));

        writeFile(root_ + QStringLiteral("/card1/device/gpu_busy_percent"), "81\n");
        QTRY_VERIFY(sampled.last().first().value<GpuUsage::Reading>().busyPercent == std::optional<double>(81));
        usage.stop();
    }

    void withoutFiguresNothingIsMadeUp_data()
    {
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<bool>("software");
        QTest::newRow("Intel") << "Intel" << false;
        QTest::newRow("software OpenGL") << "Mesa" << true;
        QTest::newRow("NVIDIA without its tool") << "NVIDIA Corporation" << false;
    }

    void withoutFiguresNothingIsMadeUp()
    {
        QFETCH(QString, vendor);
        QFETCH(bool, software);
        GpuUsage usage;
        usage.setDrmRoot(root_);
        usage.setNvidiaTool(scratch_.filePath(QStringLiteral("no-such-tool")));
        QSignalSpy sampled(&usage, &GpuUsage::sampled);
        usage.start({vendor, vendor + QStringLiteral(" GPU"), software}, 20);
        QVERIFY(sampled.wait(quenlark::test::kEventPatienceMs));
        const auto reading = sampled.first().first().value<GpuUsage::Reading>();
        QVERIFY(!reading.busyPercent && !reading.vramUsedBytes);
        QCOMPARE(usage.source(), GpuUsage::Source::None);
    }

    // NVIDIA's proprietary driver has no such files: its tool reports, one
    // process for as long as sampling runs.
    void nvidiaToolReports()
    {
        const QString tool = scratch_.filePath(QStringLiteral("bin/nvidia-smi"));
        writeFile(tool,
                  "#!/bin/sh\n"
                  "[ \"$1\" = \"--query-gpu=utilization.gpu,memory.used,memory.total\" ] || exit 3\n"
                  "[ \"$2\" = \"--format=csv,noheader,nounits\" ] || exit 4\n"
                  "echo '55, 1024, 4096'\n"
                  "exec sleep 600\n",
                  true);
        GpuUsage usage;
        usage.setDrmRoot(root_);
        usage.setNvidiaTool(tool);
        QSignalSpy sampled(&usage, &GpuUsage::sampled);
        usage.start({QStringLiteral("NVIDIA Corporation"), QStringLiteral("NVIDIA GeForce RTX 3060"), false}, 200);
        QVERIFY(sampled.wait(quenlark::test::kEventPatienceMs));
        QCOMPARE(usage.source(), GpuUsage::Source::NvidiaTool);
        const auto reading = sampled.first().first().value<GpuUsage::Reading>();
        QCOMPARE(reading.busyPercent, std::optional<double>(55));
        QCOMPARE(reading.vramUsedBytes, std::optional<qint64>(kGiB));
        QCOMPARE(reading.vramTotalBytes, std::optional<qint64>(4 * kGiB));
        usage.stop(); // the tool is stopped, not waited for
        QCOMPARE(usage.source(), GpuUsage::Source::None);
    }

    void nvidiaLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("busy");
        QTest::newRow("plain") << QByteArray("12, 300, 6144\n") << true << 12.0;
        QTest::newRow("not supported") << QByteArray("[N/A], 300, 6144") << true << -1.0;
        QTest::newRow("garbage") << QByteArray("NVIDIA-SMI has failed") << false << -1.0;
        QTest::newRow("out of range") << QByteArray("250, [N/A], [N/A]") << false << -1.0;
    }

    void nvidiaLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(double, busy);
        const auto reading = GpuUsage::parseNvidiaLine(line);
        QCOMPARE(reading.has_value(), valid);
        if (reading)
            QCOMPARE(reading->busyPercent.value_or(-1.0), busy);
    }
};

QUENLARK_TEST_MAIN(TestGpuUsage)
#include "tst_gpuusage.moc"
