#include "EngineMetaTypes.h"

#include "engine/AudioSettings.h"
#include "engine/PlaybackQueue.h"
#include "engine/Settings.h"
#include "engine/SubtitleManager.h"

#include <QMetaType>

void registerEngineMetaTypes()
{
    PlaybackQueue::registerMetaTypes();
    // The shells are registered by value so the meta-type system can
    // default-construct them by name.
    qRegisterMetaType<Settings>("Settings");
    qRegisterMetaType<AudioSettings>("AudioSettings");
    qRegisterMetaType<SubtitleManager>("SubtitleManager");
}
