#pragma once

/**
    The messages between a slot's proxy (ChildProcessPlugin) and the child process running its
    plug-in (the scanner worker started with hostOption). Each is an XML element; requests
    carry an "id" that their REPLY repeats, with "ok" 1 or 0 and "error" on failure.

    Host to child: LOAD (sampleRate, blockSize, lv2Folders; the description as child element),
    PREPARE (sampleRate, blockSize, double), RELEASE, RESET, SET_PARAM (index, value; no reply),
    GET_TEXT (index, value, or current 1 for the current value's text), GET_VALUE_FOR_TEXT (index, text), GET_STATE, SET_STATE (data, as
    base 64), OPEN_EDITOR (title, x, y, generic), CLOSE_EDITOR.
    Child to host: READY (pid) once it runs, REPLY, EDITOR_CLOSED when the user closed the
    window, STATE (data, as base 64) with the plug-in's state when it differs from the last
    one sent (looked at soon after a change of a parameter, and every second).
*/
namespace ChildProtocol
{
    /** The worker's command line: hostOption <control socket fd> <shared memory fd>. */
    inline constexpr const char* hostOption = "--host-plugin";

    inline constexpr const char* ready = "READY";
    inline constexpr const char* reply = "REPLY";
    inline constexpr const char* editorClosed = "EDITOR_CLOSED";
    inline constexpr const char* state = "STATE";

    inline constexpr const char* load = "LOAD";
    inline constexpr const char* prepare = "PREPARE";
    inline constexpr const char* release = "RELEASE";
    inline constexpr const char* reset = "RESET";
    inline constexpr const char* setParameter = "SET_PARAM";
    inline constexpr const char* getText = "GET_TEXT";
    inline constexpr const char* getValueForText = "GET_VALUE_FOR_TEXT";
    inline constexpr const char* getState = "GET_STATE";
    inline constexpr const char* setState = "SET_STATE";
    inline constexpr const char* openEditor = "OPEN_EDITOR";
    inline constexpr const char* closeEditor = "CLOSE_EDITOR";

    /** Child elements of LOAD's reply. */
    inline constexpr const char* bus = "BUS";
    inline constexpr const char* parameter = "PARAM";
}
