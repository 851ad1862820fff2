// VST2 host interface for JUCE's VST hosting, built on Debian's free FST header.
//
// FST reverse-engineers the VST2 ABI but gets two structs wrong for hosting:
//  - the pin properties end after the short label (80 bytes), while plug-ins write
//    48 more reserved bytes (128 in all);
//  - the speaker arrangement declares its speakers as a flexible array (sizeof 8),
//    while JUCE sizes arrangements as if eight speakers sat inline (sizeof 904).
// Plug-ins therefore overran JUCE's buffers. FST's versions are renamed while fst.h is
// read, and the layouts plug-ins actually use are declared below.
#pragma once

#define FST2VST 1
#define fstPinProperties_ klanquist_fstPinProperties_unused_
#define t_fstPinProperties klanquist_t_fstPinProperties_unused
#define VstPinProperties klanquist_VstPinProperties_unused
#define fstSpeakerArrangement_ klanquist_fstSpeakerArrangement_unused_
#define t_fstSpeakerArrangement klanquist_t_fstSpeakerArrangement_unused
#define VstSpeakerArrangement klanquist_VstSpeakerArrangement_unused

#include <fst.h>

#undef fstPinProperties_
#undef t_fstPinProperties
#undef VstPinProperties
#undef fstSpeakerArrangement_
#undef t_fstSpeakerArrangement
#undef VstSpeakerArrangement

typedef struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
} VstPinProperties;

typedef struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

#ifdef __cplusplus
static_assert (sizeof (VstPinProperties) == 128, "VST2 pin properties are 128 bytes");
static_assert (sizeof (VstSpeakerProperties) == 112, "VST2 speaker properties are 112 bytes");
static_assert (sizeof (VstSpeakerArrangement) == 904, "VST2 speaker arrangement holds eight speakers inline");
#endif
