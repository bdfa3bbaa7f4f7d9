#pragma once

#include <QMetaType>
#include <QString>

// Rendering quality profile chosen in the settings.
enum RenderProfile { Eco = 0, Balanced = 1, Quality = 2, HiEnd = 3 };

// How the engine shares the audio output device.
enum AudioSessionMode {
    SinglePreferred = 0, // the user's exclusive and pass-through settings apply
    MultiSharedPcm = 1,  // this window plays in the shared multi-window session
    OnlineSharedPcm = 2  // the play queue holds a web-video entry
};

enum GpuTier { Ultra = 0, High = 1, Medium = 2, Low = 3, Integrated = 4 };

enum ResolutionClass { FHD = 0, QHD = 1, UHD4K = 2, UHD5KPlus = 3 };

// The engine's record of screen, GPU and power situation, with the render
// defaults chosen for them.
struct RenderEnv
{
    double dpr = 0.0;
    int width = 0;
    int height = 0;
    double refreshHz = 0.0;
    bool hiDpi = false;
    int gpuCode = 0;
    GpuTier tier = Medium;
    QString glRenderer;
    QString glVendor;
    // OpenGL executed by the processor (llvmpipe and the like): every shader
    // pass is CPU time there.
    bool softwareRasterizer = false;
    ResolutionClass resClass = FHD;
    QString scale;
    QString dscale;
    QString cscale;
    bool deband = false;
    int debandIterations = 0;
    bool sigmoidUpscaling = false;
    bool linearUpscaling = false;
    bool correctDownscaling = false;
    bool hdrComputePeak = false;
    QString dither;
    QString videoSync;
    QString framedrop;
    int vramMb = 0;
    bool hdr = false;
    bool gpuNextCapable = false;
    int decoderThreads = 0;
    QString summary;
    bool isLaptop = false;
    bool onBattery = false;
    bool hybridGraphics = false;
};

Q_DECLARE_METATYPE(RenderProfile)
