#include "engine/AbLoopMarker.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"

#include <QPointer>
#include <QString>
#include <QVariant>

namespace {

std::optional<double> pointOf(const QVariant &value)
{
    // An unset point reads "no".
    if (value.typeId() != QMetaType::Double)
        return std::nullopt;
    return value.toDouble();
}

void readPoints(MpvCore *core, const AbLoopMarker::Done &done)
{
    core->propertiesAsync({MpvProperty::AbLoopA, MpvProperty::AbLoopB}, [done](const QVariantList &values) {
        done({pointOf(values.value(0)), pointOf(values.value(1))});
    });
}

// Unsets `point`, then lets libmpv's loop command set the first unset point
// at the playhead (without its notice on the picture). The unsetting is a
// command too, so that libmpv carries both out in the order sent.
void unsetAndLoopHere(MpvCore *core, const char *point, AbLoopMarker::Done done)
{
    core->command({MpvCommand::Set, QString::fromLatin1(point), QStringLiteral("no")});
    QPointer<MpvCore> engine(core);
    core->commandAsync({QStringLiteral("no-osd"), QString::fromLatin1(MpvCommand::AbLoop)}, [engine, done](bool) {
        if (engine)
            readPoints(engine, done);
    });
}

// B marked behind A (after a seek back past A): the loop runs between the
// two points, so libmpv gets them in order and they are reported so.
AbLoopMarker::Done inOrder(MpvCore *core, AbLoopMarker::Done done)
{
    QPointer<MpvCore> engine(core);
    return [engine, done = std::move(done)](const AbLoopMarker::Points &points) {
        if (!engine || !points.a || !points.b || *points.b >= *points.a) {
            done(points);
            return;
        }
        engine->setProperty(QString::fromLatin1(MpvProperty::AbLoopA), *points.b);
        engine->setProperty(QString::fromLatin1(MpvProperty::AbLoopB), *points.a);
        done({points.b, points.a});
    };
}

bool ready(MpvCore *core, const AbLoopMarker::Done &done)
{
    if (core && core->isInitialized())
        return true;
    done({});
    return false;
}

} // namespace

void AbLoopMarker::markStart(MpvCore *core, Done done)
{
    if (ready(core, done))
        unsetAndLoopHere(core, MpvProperty::AbLoopA, std::move(done));
}

void AbLoopMarker::markEnd(MpvCore *core, bool startSet, Done done)
{
    if (!ready(core, done))
        return;
    if (startSet) {
        unsetAndLoopHere(core, MpvProperty::AbLoopB, inOrder(core, std::move(done)));
        return;
    }
    core->setProperty(QString::fromLatin1(MpvProperty::AbLoopB), core->announcedPosition());
    readPoints(core, done);
}
