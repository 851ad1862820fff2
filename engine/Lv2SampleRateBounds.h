#pragma once

#include <optional>

struct LilvPluginImpl;
struct LilvPortImpl;
struct LilvNodeImpl;
struct LilvWorldImpl;

/**
    Reads the bounds of an LV2 port with the property lv2:sampleRate as multiples of the sample
    rate, as LV2 asks of every host that supports bounds.

    Such a port's value is in Hz, while its lv2:minimum and lv2:maximum (and, as hosts read
    it, lv2:default) are fractions of the rate: swh's GLAME filters declare a cutoff from
    0.0001 to 0.45 with a default of 0.112575. JUCE's LV2 host takes those numbers as they
    are, which would make the cutoff range 0.0001 ... 0.45 Hz with a sub-hertz default.

    JUCE reads a port's bounds once, with lilv's lilv_port_get_range, while it builds the
    plug-in's parameters, before it instantiates the plug-in. The linker sends those calls to
    a wrapper here (see engine/CMakeLists.txt) that calls lilv and, for a port with the
    property, replaces the numbers by those of `scale` at the rate of the current
    CreationScope of the thread. Outside a scope the bounds stay as lilv read them.

    New nodes belong to the plug-in's lilv world, which lilv does not hand out: the linker
    also routes JUCE's lilv_world_new and lilv_world_free here, and the worlds alive are
    kept in a table with a mutex (a leaf lock, see app/LockOrder.h), taken while a world is
    made or freed and while the bounds of a port are replaced; no plug-in code runs under it.

    The bounds are those of the rate the plug-in was made at. JUCE's host makes a new
    instance of the plug-in when it is prepared at another rate, but keeps the parameters it
    built: a port's value stays the same number of Hz and its range does not follow the new
    rate. The program makes its plug-ins at the rate it measures at.
*/
class Lv2SampleRateBounds
{
public:
    /** A port's numbers as lilv gives them; a missing or non-numeric one is empty. */
    struct Bounds
    {
        std::optional<float> defaultValue, minimum, maximum;
    };

    /** The bounds in Hz at `sampleRate`. Minimum and maximum are multiplied by the rate, and
        so is the default, except a default that lies outside the port's fractional bounds
        but within the bounds in Hz: such a default was written in Hz (some swh plug-ins
        declare 440 against bounds of 0 ... 0.4) and is kept. */
    static Bounds scale (const Bounds& fractions, double sampleRate) noexcept;

    /** While one of these lives on a thread, the LV2 plug-ins made there get the bounds of
        their lv2:sampleRate ports at this rate. Scopes nest; the innermost counts. */
    class CreationScope
    {
    public:
        explicit CreationScope (double sampleRate) noexcept;
        ~CreationScope();

        CreationScope (const CreationScope&) = delete;
        CreationScope& operator= (const CreationScope&) = delete;

    private:
        std::optional<double> previousRate;
    };

    /** The rate of the thread's innermost CreationScope, or nothing outside a scope. */
    static std::optional<double> getCreationRate() noexcept;

    /** What the wrapper of lilv_port_get_range does after lilv has filled the three nodes
        (any of them may be null, as lilv allows): for a port with lv2:sampleRate, inside a
        CreationScope, each numeric node is replaced by a float node of the scaled value. A
        port of a world this class never saw made is left alone. */
    static void replaceRange (const LilvPluginImpl* plugin, const LilvPortImpl* port,
                              LilvNodeImpl** defaultValue, LilvNodeImpl** minimum, LilvNodeImpl** maximum) noexcept;

    /** The table of worlds alive: JUCE's worlds pass through these as they are made and freed. */
    static void addWorld (LilvWorldImpl* world) noexcept;
    static void removeWorld (LilvWorldImpl* world) noexcept;

    Lv2SampleRateBounds() = delete;
};
