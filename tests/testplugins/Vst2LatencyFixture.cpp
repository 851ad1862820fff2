// A VST2 effect, written against the binary interface alone (no SDK header), that delays its
// two channels by 480 samples and tells the host so the way plug-ins whose latency is known
// only once they run do: initialDelay reads 0 until the first processReplacing call after a
// resume, which sets it and sends audioMasterIOChanged (host opcode 13). A host that reads
// initialDelay only while it opens and resumes the plug-in sees 0; one that handles the
// callback sees 480. Built a second time with KQ_FIXTURE_ANNOUNCES_LATENCY 0, it sets the field
// without telling the host at all, as some plug-ins do: only a host that reads initialDelay
// again after the first block sees 480.
#ifndef KQ_FIXTURE_ANNOUNCES_LATENCY
 #define KQ_FIXTURE_ANNOUNCES_LATENCY 1
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Effect;

using HostCallback = std::intptr_t (*) (Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);

// The VST 2.4 AEffect layout on 64-bit Linux.
struct Effect
{
    std::int32_t magic;
    std::intptr_t (*dispatcher) (Effect*, std::int32_t, std::int32_t, std::intptr_t, void*, float);
    void (*process) (Effect*, float**, float**, std::int32_t);
    void (*setParameter) (Effect*, std::int32_t, float);
    float (*getParameter) (Effect*, std::int32_t);
    std::int32_t numPrograms, numParams, numInputs, numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1, reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID, version;
    void (*processReplacing) (Effect*, float**, float**, std::int32_t);
    void (*processDoubleReplacing) (Effect*, double**, double**, std::int32_t);
    char future[56];
};

static_assert (offsetof (Effect, initialDelay) == 80, "initialDelay sits at byte 80");
static_assert (offsetof (Effect, uniqueID) == 112, "uniqueID sits at byte 112");
static_assert (sizeof (Effect) == 192, "AEffect is 192 bytes");

constexpr std::int32_t latency = 480;
constexpr int numChannels = 2;

// Opcodes and flags of the VST 2.4 interface.
constexpr std::int32_t hostIOChanged = 13;
constexpr std::int32_t effClose = 1, effMainsChanged = 12, effGetPlugCategory = 35, effGetEffectName = 45,
                       effGetVendorString = 47, effGetProductString = 48, effGetVstVersion = 58;
constexpr std::int32_t flagCanReplacing = 1 << 4;
constexpr std::int32_t categoryEffect = 1;

struct Fixture
{
    Effect effect {};
    HostCallback host = nullptr;
    std::vector<float> lines[numChannels];
    int position = 0;
    bool announced = false;
};

Fixture& fixtureOf (Effect* effect)
{
    return *static_cast<Fixture*> (effect->object);
}

void copyText (void* destination, const char* text)
{
    std::strcpy (static_cast<char*> (destination), text);
}

std::intptr_t dispatch (Effect* effect, std::int32_t opcode, std::int32_t, std::intptr_t value, void* ptr, float)
{
    auto& fixture = fixtureOf (effect);

    switch (opcode)
    {
        case effClose:
            delete &fixture;
            return 1;

        case effMainsChanged:
            if (value != 0)
            {
                for (auto& line : fixture.lines)
                    line.assign (latency, 0.0f);

                fixture.position = 0;
                fixture.announced = false;
            }
            return 0;

        case effGetPlugCategory:    return categoryEffect;
        case effGetEffectName:      copyText (ptr, "Latency fixture"); return 1;
        case effGetProductString:   copyText (ptr, "Latency fixture"); return 1;
        case effGetVendorString:    copyText (ptr, "Klanquist tests"); return 1;
        case effGetVstVersion:      return 2400;
        default:                    return 0;
    }
}

void processReplacing (Effect* effect, float** inputs, float** outputs, std::int32_t numSamples)
{
    auto& fixture = fixtureOf (effect);

    if (! fixture.announced)
    {
        fixture.announced = true;
        effect->initialDelay = latency;

       #if KQ_FIXTURE_ANNOUNCES_LATENCY
        fixture.host (effect, hostIOChanged, 0, 0, nullptr, 0.0f);
       #endif
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = fixture.lines[c];

        if (line.size() != (size_t) latency)
            line.assign (latency, 0.0f);

        int position = fixture.position;

        for (std::int32_t i = 0; i < numSamples; ++i)
        {
            const float delayed = line[(size_t) position];
            line[(size_t) position] = inputs[c][i];
            outputs[c][i] = delayed;
            position = (position + 1) % latency;
        }
    }

    fixture.position = (fixture.position + numSamples) % latency;
}

void setParameter (Effect*, std::int32_t, float) {}
float getParameter (Effect*, std::int32_t) { return 0.0f; }
} // namespace

extern "C" __attribute__ ((visibility ("default"))) Effect* VSTPluginMain (HostCallback host)
{
    auto* fixture = new Fixture();
    fixture->host = host;

    auto& effect = fixture->effect;
    effect.magic = 0x56737450;   // 'VstP'
    effect.dispatcher = dispatch;
    effect.setParameter = setParameter;
    effect.getParameter = getParameter;
    effect.numPrograms = 0;
    effect.numParams = 0;
    effect.numInputs = numChannels;
    effect.numOutputs = numChannels;
    effect.flags = flagCanReplacing;
    effect.initialDelay = 0;
    effect.ioRatio = 1.0f;
    effect.object = fixture;
    effect.uniqueID = 0x4b714c74;   // 'KqLt'
    effect.version = 1;
    effect.processReplacing = processReplacing;
    return &effect;
}
