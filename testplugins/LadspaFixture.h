/* What our LADSPA fixtures share: the ports of a stereo effect without controls, the audio
   ports every instance begins with and their connection, an instance of those ports alone, a
   control's value with its default while unconnected, and releasing an instance that owns
   nothing but itself. Each fixture keeps its own DSP, controls, ID, label and name. Plain C99,
   header only. */
#ifndef KQ_LADSPA_FIXTURE_H
#define KQ_LADSPA_FIXTURE_H

#include <ladspa.h>

#include <stddef.h>
#include <stdlib.h>

/* The ports of a stereo effect without controls, in the order of the arrays below. */
enum { kqStereoInL, kqStereoInR, kqStereoOutL, kqStereoOutR, kqStereoPortCount };

static const LADSPA_PortDescriptor kqStereoPortDescriptors[kqStereoPortCount] =
{
    LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,  LADSPA_PORT_INPUT | LADSPA_PORT_AUDIO,
    LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO, LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO
};
static const char* const kqStereoPortNames[kqStereoPortCount] = { "In L", "In R", "Out L", "Out R" };
static const LADSPA_PortRangeHint kqStereoPortHints[kqStereoPortCount] =
{
    { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f }
};

/* The audio buffers of an instance, its first member: ports 0 … channels − 1 are the inputs,
   the next `channels` ports the outputs (mono fixtures use index 0 alone). */
typedef struct
{
    const LADSPA_Data* in[2];
    LADSPA_Data* out[2];
} KqAudioPorts;

/* Connects `port` when it is one of the audio ports of a fixture with this many channels (1 or
   2) and returns 1; returns 0 for any later port, a control the fixture connects itself. */
static inline int kqConnectAudio (KqAudioPorts* audio, int channels, unsigned long port, LADSPA_Data* data)
{
    if (port < (unsigned long) channels)
        audio->in[port] = data;
    else if (port < 2ul * (unsigned long) channels)
        audio->out[port - (unsigned long) channels] = data;
    else
        return 0;

    return 1;
}

/* connect_port of a stereo fixture without controls whose instance begins with KqAudioPorts. */
static inline void kqConnectStereo (LADSPA_Handle instance, unsigned long port, LADSPA_Data* data)
{
    (void) kqConnectAudio ((KqAudioPorts*) instance, 2, port, data);
}

/* instantiate of a fixture whose instance holds nothing but its audio ports. */
static inline LADSPA_Handle kqInstantiateAudioOnly (const LADSPA_Descriptor* descriptor, unsigned long sampleRate)
{
    (void) descriptor;
    (void) sampleRate;
    return calloc (1, sizeof (KqAudioPorts));
}

/* A control's value, or `fallback` while the host has not connected it. */
static inline float kqControl (const LADSPA_Data* port, float fallback)
{
    return port != NULL ? *port : fallback;
}

/* cleanup of an instance made with calloc that owns nothing else. */
static inline void kqFreeInstance (LADSPA_Handle instance)
{
    free (instance);
}

#endif
