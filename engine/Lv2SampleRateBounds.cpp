/*
 * Scales the bounds of lv2:sampleRate ports from fractions of the rate to Hz at the moment lilv
 * reports them. The wrapped lilv_world_new and lilv_world_free keep a mutex-guarded list of live
 * worlds. The wrapped lilv_port_get_range lets lilv fill the nodes, then replaceRange reads the
 * thread's creation rate, scales the numbers, finds the plug-in's world under the lock and swaps
 * each numeric node for a new float node of that world. In builds without LV2 hosting,
 * replaceRange ignores its arguments.
 */
#include "engine/Lv2SampleRateBounds.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace
{
    // The rate of the innermost creation scope of this thread; empty outside any.
    thread_local std::optional<double> creationRate;

    // The mutex guards alive, and each successful lilv_world_new adds one entry to it.
    struct Worlds
    {
        std::mutex mutex;
        std::vector<LilvWorld*> alive;
    };

    // Never destroyed: a format held by a static object may free its world after this file's statics.
    Worlds& worlds()
    {
        // Function-local static initialisation is thread-safe, so the first caller on any thread
        // makes the table exactly once.
        static Worlds* const theWorlds = new Worlds;
        return *theWorlds;
    }

   #if JUCE_PLUGINHOST_LV2
    // lilv's functions exist only in builds that host LV2 (see the end of this file).

    /** The world among `alive` that holds this very plug-in, or null. */
    LilvWorld* findWorld (const std::vector<LilvWorld*>& alive, const LilvPlugin* plugin)
    {
        const auto* uri = lilv_plugin_get_uri (plugin);

        // Compares pointers, not URIs: the same plug-in loaded in another world is a different
        // object and does not match, so only the world that owns this plug-in is returned.
        for (auto* world : alive)
            if (lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri) == plugin)
                return world;

        return nullptr;
    }

    bool hasSampleRateProperty (const LilvPlugin* plugin, const LilvPort* port)
    {
        auto* properties = lilv_port_get_properties (plugin, port);
        bool found = false;

        LILV_FOREACH (nodes, i, properties)
        {
            const auto* property = lilv_nodes_get (properties, i);

            // Non-URI properties are skipped, and the scan runs over every property rather than
            // stopping at the first match.
            if (lilv_node_is_uri (property) && std::strcmp (lilv_node_as_uri (property), LV2_CORE__sampleRate) == 0)
                found = true;
        }

        lilv_nodes_free (properties);
        return found;
    }

    std::optional<float> numberOf (LilvNode* const* node)
    {
        // Integer nodes count as numbers too, so a bound written as 1 reads as 1.0f; any other
        // literal leaves that bound empty and unscaled.
        if (node == nullptr || *node == nullptr || ! (lilv_node_is_float (*node) || lilv_node_is_int (*node)))
            return {};

        return lilv_node_as_float (*node);
    }

    void replaceNode (LilvWorld* world, LilvNode** node, const std::optional<float>& value)
    {
        if (node == nullptr || *node == nullptr || ! value.has_value())
            return;

        // The new node is made before the old one is freed, so if lilv cannot make it the port
        // keeps the node lilv gave.
        if (auto* made = lilv_new_float (world, *value))
        {
            lilv_node_free (*node);
            *node = made;
        }
    }
   #endif
}

Lv2SampleRateBounds::Bounds Lv2SampleRateBounds::scale (const Bounds& fractions, double sampleRate) noexcept
{
    // The product is formed in double and only then narrowed, e.g. 0.45 at 48000 Hz gives 21600.
    const auto inHz = [sampleRate] (const std::optional<float>& fraction) -> std::optional<float>
    {
        if (! fraction.has_value())
            return {};

        return (float) ((double) *fraction * sampleRate);
    };

    Bounds result;
    result.minimum = inHz (fractions.minimum);
    result.maximum = inHz (fractions.maximum);

    if (fractions.defaultValue.has_value())
    {
        const auto value = *fractions.defaultValue;
        const auto within = [value] (const Bounds& bounds)
        {
            return (! bounds.minimum.has_value() || value >= *bounds.minimum)
                && (! bounds.maximum.has_value() || value <= *bounds.maximum);
        };

        // At 48000 Hz with bounds 0 … 0.4, a default of 440 lies outside the fractions but inside
        // 0 … 19200, so it stays 440. A default of 0.112575 within 0.0001 … 0.45 becomes 5403.6. A
        // default outside both ranges is scaled.
        const bool writtenInHz = ! within (fractions) && within (result);
        result.defaultValue = writtenInHz ? fractions.defaultValue : inHz (fractions.defaultValue);
    }

    return result;
}

// Saving the outer rate lets the destructor restore it, so nested scopes must end in reverse
// order, as stack objects do.
Lv2SampleRateBounds::CreationScope::CreationScope (double sampleRate) noexcept
    : previousRate (creationRate)
{
    creationRate = sampleRate;
}

Lv2SampleRateBounds::CreationScope::~CreationScope()
{
    creationRate = previousRate;
}

std::optional<double> Lv2SampleRateBounds::getCreationRate() noexcept
{
    return creationRate;
}

void Lv2SampleRateBounds::replaceRange (const LilvPluginImpl* plugin, const LilvPortImpl* port,
                                        LilvNodeImpl** defaultValue, LilvNodeImpl** minimum, LilvNodeImpl** maximum) noexcept
{
   #if ! JUCE_PLUGINHOST_LV2
    (void) plugin; (void) port; (void) defaultValue; (void) minimum; (void) maximum;
   #else
    const auto rate = getCreationRate();

    // These checks run before the lock is taken, so ports without the property never contend for
    // it.
    if (! rate.has_value() || plugin == nullptr || port == nullptr || ! hasSampleRateProperty (plugin, port))
        return;

    const auto inHz = scale ({ numberOf (defaultValue), numberOf (minimum), numberOf (maximum) }, *rate);

    auto& w = worlds();
    const std::lock_guard<std::mutex> lock (w.mutex);
    auto* world = findWorld (w.alive, plugin);

    // Reached when addWorld lost the world to bad_alloc, or the plug-in's world was made outside
    // the wrapper.
    if (world == nullptr)
        return;

    // Replacing under the lock means the world cannot be freed meanwhile: removeWorld waits for
    // the lock, and the real free runs only after that.
    replaceNode (world, defaultValue, inHz.defaultValue);
    replaceNode (world, minimum, inHz.minimum);
    replaceNode (world, maximum, inHz.maximum);
   #endif
}

void Lv2SampleRateBounds::addWorld (LilvWorldImpl* world) noexcept
{
    if (world == nullptr)
        return;

    try
    {
        auto& w = worlds();
        const std::lock_guard<std::mutex> lock (w.mutex);
        w.alive.push_back (world);
    }
    catch (const std::bad_alloc&)
    {
        // A world missing from the table keeps the bounds lilv reads.
    }
}

void Lv2SampleRateBounds::removeWorld (LilvWorldImpl* world) noexcept
{
    auto& w = worlds();
    const std::lock_guard<std::mutex> lock (w.mutex);
    w.alive.erase (std::remove (w.alive.begin(), w.alive.end(), world), w.alive.end());
}

#if JUCE_PLUGINHOST_LV2
// lilv is compiled into the JUCE library only in builds that host LV2; there the engine's
// link options route JUCE's calls of these three lilv functions here.
extern "C"
{
    LilvWorld* __real_lilv_world_new (void);
    void __real_lilv_world_free (LilvWorld* world);
    void __real_lilv_port_get_range (const LilvPlugin* plugin, const LilvPort* port,
                                     LilvNode** defaultValue, LilvNode** minimum, LilvNode** maximum);

    LilvWorld* __wrap_lilv_world_new (void)
    {
        auto* world = __real_lilv_world_new();
        // A null world from lilv is ignored by addWorld.
        Lv2SampleRateBounds::addWorld (world);
        return world;
    }

    void __wrap_lilv_world_free (LilvWorld* world)
    {
        // The world leaves the table before it is freed, so replaceRange can no longer pick it.
        Lv2SampleRateBounds::removeWorld (world);
        __real_lilv_world_free (world);
    }

    void __wrap_lilv_port_get_range (const LilvPlugin* plugin, const LilvPort* port,
                                     LilvNode** defaultValue, LilvNode** minimum, LilvNode** maximum)
    {
        // lilv fills the nodes first; replaceRange then works only on what lilv produced.
        __real_lilv_port_get_range (plugin, port, defaultValue, minimum, maximum);
        Lv2SampleRateBounds::replaceRange (plugin, port, defaultValue, minimum, maximum);
    }
}
#endif
