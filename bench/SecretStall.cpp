// Event-loop latency while secrets are stored, read and removed.
//
// Runs a 1 ms precise timer on the GUI thread and records how late each tick
// arrives while one SecretStore works through --cycles write/read/remove
// rounds, one operation after the other, first with the session's Secret
// Service (the bench starts gnome-keyring on its private bus), then with the
// user-only file. The longest gap between two ticks, less the 1 ms interval,
// is the longest time the GUI thread could not serve events; the most CPU
// time the thread itself spent within one gap tells its own work from the
// machine not scheduling it (on a loaded machine the two differ).
//
// Output: one line of key=value pairs. Exit code 1 when an operation failed.
//
// Usage: quenlark_bench_secrets [--cycles 50]
#include "GapStats.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <functional>

namespace {

struct Phase
{
    QString name;
    bench::GapStats gaps = {};
    qint64 busiestGapCpuNs = 0; // the most CPU the thread itself used within one gap
    int operations = 0;
    bool failed = false;
    SecretStore::Backend backend = SecretStore::Backend::Unknown;
    double seconds = 0;
};

// Runs `cycles` rounds on a fresh store while measuring the tick gaps.
void runPhase(Phase &phase, int cycles)
{
    SecretStore store;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 lastCpu = 0;
    const auto threadCpuNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (last >= 0) {
            phase.gaps.gapsNs.push_back(now - last);
            phase.busiestGapCpuNs = std::max(phase.busiestGapCpuNs, cpu - lastCpu);
            // Busy (the thread computed) or waiting (blocked, or not scheduled).
            if (now - last > 16000000)
                std::fprintf(stderr, "%s: stall of %.1f ms (%.1f ms on the CPU) after %d operations\n",
                             qPrintable(phase.name), double(now - last) / 1e6, double(cpu - lastCpu) / 1e6,
                             phase.operations);
        }
        last = now;
        lastCpu = cpu;
    });

    int round = 0;
    std::function<void()> next;
    const auto step = [&](const SecretStore::Result &result) {
        ++phase.operations;
        if (!result.ok) {
            phase.failed = true;
            QCoreApplication::exit(1);
            return;
        }
        QTimer::singleShot(0, next);
    };
    next = [&] {
        const int op = phase.operations % 3;
        if (op == 0 && round++ == cycles) {
            QCoreApplication::exit(0);
            return;
        }
        const QString key = QStringLiteral("bench/secret_%1").arg(round % 5);
        if (op == 0)
            store.write(key, QStringLiteral("value-%1").arg(round), &store, step);
        else if (op == 1)
            store.read(key, &store, step);
        else
            store.remove(key, &store, step);
    };

    clock.start();
    ticker.start();
    QTimer::singleShot(0, next);
    QCoreApplication::exec();
    ticker.stop();
    phase.seconds = double(clock.nsecsElapsed()) / 1e9;
    phase.backend = store.backend();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int cycles = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cycles"))
            cycles = std::max(1, args.at(i + 1).toInt());
    }

    Phase keyring{QStringLiteral("keyring")};
    runPhase(keyring, cycles);
    SecretStore::setSecretServiceAllowed(false);
    Phase file{QStringLiteral("file")};
    runPhase(file, cycles);

    std::printf("secrets_cycles=%d", cycles);
    for (const Phase *phase : {&keyring, &file}) {
        const char *name = phase->name == QLatin1String("keyring") ? "keyring" : "file";
        std::printf(" %s_backend=%s %s_ops=%d %s_ops_per_s=%.1f %s_stall_max_ms=%.1f %s_stall_p99_ms=%.1f"
                    " %s_busy_max_ms=%.1f",
                    name, phase->backend == SecretStore::Backend::SecretService ? "secret-service" : "file", name,
                    phase->operations, name, phase->seconds > 0 ? phase->operations / phase->seconds : 0.0, name,
                    phase->gaps.maxStallMs(), name, phase->gaps.percentileStallMs(0.99), name, double(phase->busiestGapCpuNs) / 1e6);
    }
    std::printf("\n");
    return keyring.failed || file.failed ? 1 : 0;
}
