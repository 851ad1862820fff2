// VST2 host interface for JUCE's VST hosting, built on Debian's free FST header.
//
// FST reverse-engineers the VST2 ABI but gets two structs wrong for hosting:
//  - the pin properties end after the short label (80 bytes), while plug-ins write
//    48 more reserved bytes (128 in all);
//  - the speaker arrangement declares its speakers as a flexible array (sizeof 8),
//    while JUCE sizes arrangements as if eight speakers sat inline (sizeof 904).
// Plug-ins therefore overran JUCE's buffers. FST's versions are renamed while fst.h is
// read, and the layouts plug-ins actually use are declared below.
//
// FST also leaves the numbers of most host callback opcodes open: it gives them placeholder
// values (100000 + its line number), so a plug-in's call with the real number matched none
// of JUCE's cases. audioMasterIOChanged, which a plug-in sends when its latency
// (initialDelay) changes after the host has read it, was dropped that way, as were idle and
// display requests. Those names are renamed while fst.h is read as well, and declared below
// with the numbers plug-ins send (the VST 2.4 host opcode table).
#pragma once

#define FST2VST 1
#define fstPinProperties_ klanquist_fstPinProperties_unused_
#define t_fstPinProperties klanquist_t_fstPinProperties_unused
#define VstPinProperties klanquist_VstPinProperties_unused
#define fstSpeakerArrangement_ klanquist_fstSpeakerArrangement_unused_
#define t_fstSpeakerArrangement klanquist_t_fstSpeakerArrangement_unused
#define VstSpeakerArrangement klanquist_VstSpeakerArrangement_unused
#define audioMasterIdle klanquist_fst_audioMasterIdle_unused
#define audioMasterPinConnected klanquist_fst_audioMasterPinConnected_unused
#define audioMasterSetTime klanquist_fst_audioMasterSetTime_unused
#define audioMasterGetNumAutomatableParameters klanquist_fst_audioMasterGetNumAutomatableParameters_unused
#define audioMasterGetParameterQuantization klanquist_fst_audioMasterGetParameterQuantization_unused
#define audioMasterIOChanged klanquist_fst_audioMasterIOChanged_unused
#define audioMasterNeedIdle klanquist_fst_audioMasterNeedIdle_unused
#define audioMasterGetInputLatency klanquist_fst_audioMasterGetInputLatency_unused
#define audioMasterGetOutputLatency klanquist_fst_audioMasterGetOutputLatency_unused
#define audioMasterGetPreviousPlug klanquist_fst_audioMasterGetPreviousPlug_unused
#define audioMasterGetNextPlug klanquist_fst_audioMasterGetNextPlug_unused
#define audioMasterWillReplaceOrAccumulate klanquist_fst_audioMasterWillReplaceOrAccumulate_unused
#define audioMasterGetAutomationState klanquist_fst_audioMasterGetAutomationState_unused
#define audioMasterOfflineStart klanquist_fst_audioMasterOfflineStart_unused
#define audioMasterOfflineRead klanquist_fst_audioMasterOfflineRead_unused
#define audioMasterOfflineWrite klanquist_fst_audioMasterOfflineWrite_unused
#define audioMasterOfflineGetCurrentPass klanquist_fst_audioMasterOfflineGetCurrentPass_unused
#define audioMasterOfflineGetCurrentMetaPass klanquist_fst_audioMasterOfflineGetCurrentMetaPass_unused
#define audioMasterSetOutputSampleRate klanquist_fst_audioMasterSetOutputSampleRate_unused
#define audioMasterGetOutputSpeakerArrangement klanquist_fst_audioMasterGetOutputSpeakerArrangement_unused
#define audioMasterVendorSpecific klanquist_fst_audioMasterVendorSpecific_unused
#define audioMasterSetIcon klanquist_fst_audioMasterSetIcon_unused
#define audioMasterGetLanguage klanquist_fst_audioMasterGetLanguage_unused
#define audioMasterOpenWindow klanquist_fst_audioMasterOpenWindow_unused
#define audioMasterCloseWindow klanquist_fst_audioMasterCloseWindow_unused
#define audioMasterGetDirectory klanquist_fst_audioMasterGetDirectory_unused
#define audioMasterUpdateDisplay klanquist_fst_audioMasterUpdateDisplay_unused
#define audioMasterOpenFileSelector klanquist_fst_audioMasterOpenFileSelector_unused
#define audioMasterCloseFileSelector klanquist_fst_audioMasterCloseFileSelector_unused
#define audioMasterEditFile klanquist_fst_audioMasterEditFile_unused
#define audioMasterGetChunkFile klanquist_fst_audioMasterGetChunkFile_unused
#define audioMasterGetInputSpeakerArrangement klanquist_fst_audioMasterGetInputSpeakerArrangement_unused

#include <fst.h>

#undef fstPinProperties_
#undef t_fstPinProperties
#undef VstPinProperties
#undef fstSpeakerArrangement_
#undef t_fstSpeakerArrangement
#undef VstSpeakerArrangement
#undef audioMasterIdle
#undef audioMasterPinConnected
#undef audioMasterSetTime
#undef audioMasterGetNumAutomatableParameters
#undef audioMasterGetParameterQuantization
#undef audioMasterIOChanged
#undef audioMasterNeedIdle
#undef audioMasterGetInputLatency
#undef audioMasterGetOutputLatency
#undef audioMasterGetPreviousPlug
#undef audioMasterGetNextPlug
#undef audioMasterWillReplaceOrAccumulate
#undef audioMasterGetAutomationState
#undef audioMasterOfflineStart
#undef audioMasterOfflineRead
#undef audioMasterOfflineWrite
#undef audioMasterOfflineGetCurrentPass
#undef audioMasterOfflineGetCurrentMetaPass
#undef audioMasterSetOutputSampleRate
#undef audioMasterGetOutputSpeakerArrangement
#undef audioMasterVendorSpecific
#undef audioMasterSetIcon
#undef audioMasterGetLanguage
#undef audioMasterOpenWindow
#undef audioMasterCloseWindow
#undef audioMasterGetDirectory
#undef audioMasterUpdateDisplay
#undef audioMasterOpenFileSelector
#undef audioMasterCloseFileSelector
#undef audioMasterEditFile
#undef audioMasterGetChunkFile
#undef audioMasterGetInputSpeakerArrangement

enum
{
    audioMasterIdle                        = 3,
    audioMasterPinConnected                = 4,
    audioMasterSetTime                     = 9,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization    = 12,
    audioMasterIOChanged                   = 13,
    audioMasterNeedIdle                    = 14,
    audioMasterGetInputLatency             = 18,
    audioMasterGetOutputLatency            = 19,
    audioMasterGetPreviousPlug             = 20,
    audioMasterGetNextPlug                 = 21,
    audioMasterWillReplaceOrAccumulate     = 22,
    audioMasterGetAutomationState          = 24,
    audioMasterOfflineStart                = 25,
    audioMasterOfflineRead                 = 26,
    audioMasterOfflineWrite                = 27,
    audioMasterOfflineGetCurrentPass       = 28,
    audioMasterOfflineGetCurrentMetaPass   = 29,
    audioMasterSetOutputSampleRate         = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterVendorSpecific              = 35,
    audioMasterSetIcon                     = 36,
    audioMasterGetLanguage                 = 38,
    audioMasterOpenWindow                  = 39,
    audioMasterCloseWindow                 = 40,
    audioMasterGetDirectory                = 41,
    audioMasterUpdateDisplay               = 42,
    audioMasterOpenFileSelector            = 45,
    audioMasterCloseFileSelector           = 46,
    audioMasterEditFile                    = 47,
    audioMasterGetChunkFile                = 48,
    audioMasterGetInputSpeakerArrangement  = 49,
};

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
static_assert (audioMasterGetSampleRate == 16 && audioMasterGetCurrentProcessLevel == 23 && audioMasterBeginEdit == 43,
               "the host opcodes FST knows agree with the table above");
#endif
