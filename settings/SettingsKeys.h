#pragma once

/** Names of every key in the settings file, and the defaults the program reads them with. */
namespace SettingsKeys
{
    inline constexpr const char* sampleRate            = "samplerate";
    inline constexpr const char* quality               = "quality";
    inline constexpr const char* speed                 = "speed";
    inline constexpr const char* backgroundColour      = "backgroundcolour";
    inline constexpr const char* leftGraphColour       = "leftgraphcolour";
    inline constexpr const char* rightGraphColour      = "rightgraphcolour";
    inline constexpr const char* leftGraphColour2      = "leftgraphcolour2";
    inline constexpr const char* rightGraphColour2     = "rightgraphcolour2";
    inline constexpr const char* leftHWColour          = "leftHWcolour";
    inline constexpr const char* rightHWColour         = "rightHWcolour";
    inline constexpr const char* loadLastLoadedPlugin  = "loadLastLoadedPlugin";
    inline constexpr const char* useOpenGL             = "useOpenGL";
    inline constexpr const char* scale                 = "scale";
    inline constexpr const char* pluginList            = "pluginList";
    inline constexpr const char* pluginScanMode        = "pluginScanMode";

    /** Slots run their plug-ins in a child process each (default false: in this process). */
    inline constexpr const char* separateProcess       = "separateProcess";

    /** How long a plug-in's child process may take to answer before it counts as hung and is
        killed, in seconds (default 5). */
    inline constexpr const char* childTimeoutSeconds   = "childTimeoutSeconds";
    inline constexpr const char* lastOpenedDir         = "lastOpenedDir";
    inline constexpr const char* loadedPlugin1Desc     = "LoadedPlugin1Desc";
    inline constexpr const char* loadedPlugin2Desc     = "LoadedPlugin2Desc";

    /** Set (true) when a plug-in load starts and removed when the program ends normally: found
        at start, it tells that the last run ended by a crash or a kill while plug-ins were in
        use, and the remembered ones are offered again instead of loaded. */
    inline constexpr const char* pluginRunNotEnded     = "pluginRunNotEnded";
    inline constexpr const char* audioSettings         = "AudioSettings";
    inline constexpr const char* linSigAmp             = "lin_sig_amp";
    inline constexpr const char* harmSigAmp            = "harm_sig_amp";
    inline constexpr const char* numOfSinePeriods      = "numofsineperiods";
    inline constexpr const char* linearRange           = "linear_range";

    /** The linear view's smoothing, by its short name ("none", "1/3", "var", …; default
        "none"). */
    inline constexpr const char* linearSmoothing       = "linear_smoothing";
    inline constexpr const char* attRelT1              = "att_rel_t1";
    inline constexpr const char* attRelT2              = "att_rel_t2";
    inline constexpr const char* attRelT3              = "att_rel_t3";
    inline constexpr const char* attRelDB1             = "att_rel_dB1";
    inline constexpr const char* attRelDB2             = "att_rel_dB2";
    inline constexpr const char* attRelDB3             = "att_rel_dB3";
    inline constexpr const char* dynamicResponseMin    = "dynamicResponseMin";
    inline constexpr const char* dynamicResponseMax    = "dynamicResponseMax";
    inline constexpr const char* dynamicResponseStep   = "dynamicResponseStep";

    /** The six curve-colour keys in path order: slot 1 L/R, slot 2 L/R, hardware L/R. */
    inline constexpr const char* curveColours[6] = { leftGraphColour, rightGraphColour,
                                                     leftGraphColour2, rightGraphColour2,
                                                     leftHWColour, rightHWColour };
}
