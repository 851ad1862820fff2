/*
 * Hooks lilv plug-in instantiation so that an instance whose descriptor has an activate function
 * gets a private copy of that descriptor, with activate and cleanup replaced. The replacements
 * record, in a process-wide table keyed by handle and guarded by a mutex, whether the instance was
 * ever activated. At cleanup, an instance never activated is activated and, where possible,
 * deactivated once before the plug-in's own cleanup runs, and its entry is dropped. The plug-in's
 * functions are always called outside the lock.
 */
#include "engine/Lv2ActivationGuard.h"

#include <lilv/lilv.h>

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
    struct Adopted
    {
        const LV2_Descriptor* original = nullptr;
        std::unique_ptr<LV2_Descriptor> copy;
        bool activated = false;
    };

    struct Table
    {
        std::mutex mutex;
        std::unordered_map<LV2_Handle, Adopted> instances;
    };

    // Never destroyed: plug-ins held by static objects may be freed after this file's statics.
    Table& table()
    {
        static Table* const theTable = new Table;
        return *theTable;
    }

    void activateAdopted (LV2_Handle handle)
    {
        // The plug-in's activate is fetched under the lock and called after the lock is released,
        // so the table stays usable while it runs.
        void (*activate) (LV2_Handle) = nullptr;

        {
            auto& t = table();
            const std::lock_guard<std::mutex> lock (t.mutex);
            const auto found = t.instances.find (handle);

            if (found == t.instances.end())
                return;

            found->second.activated = true;
            activate = found->second.original->activate;
        }

        activate (handle);
    }

    void cleanupAdopted (LV2_Handle handle)
    {
        Adopted adopted;

        {
            auto& t = table();
            const std::lock_guard<std::mutex> lock (t.mutex);
            const auto found = t.instances.find (handle);

            // Only adopted instances carry this function, and each is forgotten only here.
            if (found == t.instances.end())
                return;

            // The entry is moved out and erased under the lock; the descriptor copy it owns is
            // freed when this function returns.
            adopted = std::move (found->second);
            t.instances.erase (found);
        }

        const auto& plugin = *adopted.original;

        if (! adopted.activated)
        {
            plugin.activate (handle);

            if (plugin.deactivate != nullptr)
                plugin.deactivate (handle);
        }

        if (plugin.cleanup != nullptr)
            plugin.cleanup (handle);

        // lilv_instance_free still holds the copy, but reads nothing from it after cleanup.
    }
}

void Lv2ActivationGuard::adopt (LilvInstanceImpl* instance) noexcept
{
    if (instance == nullptr || instance->lv2_descriptor == nullptr || instance->lv2_descriptor->activate == nullptr)
        return;

    try
    {
        Adopted adopted;
        adopted.original = instance->lv2_descriptor;
        adopted.copy = std::make_unique<LV2_Descriptor> (*instance->lv2_descriptor);
        adopted.copy->activate = activateAdopted;
        adopted.copy->cleanup = cleanupAdopted;

        auto& t = table();
        const std::lock_guard<std::mutex> lock (t.mutex);
        // A handle already in the table keeps the descriptor it has.
        const auto inserted = t.instances.emplace (instance->lv2_handle, std::move (adopted));

        if (inserted.second)
            instance->lv2_descriptor = inserted.first->second.copy.get();
    }
    catch (const std::bad_alloc&)
    {
    }
}

std::size_t Lv2ActivationGuard::getNumAdopted() noexcept
{
    auto& t = table();
    const std::lock_guard<std::mutex> lock (t.mutex);
    return t.instances.size();
}

#if JUCE_PLUGINHOST_LV2
// lilv is compiled into the JUCE library only in builds that host LV2; there the engine's
// link options route JUCE's calls of lilv_plugin_instantiate here.
extern "C"
{
    LilvInstance* __real_lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate,
                                                  const LV2_Feature* const* features);

    LilvInstance* __wrap_lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate,
                                                  const LV2_Feature* const* features)
    {
        // Every instance lilv creates passes through adopt; a null result is returned unchanged.
        auto* instance = __real_lilv_plugin_instantiate (plugin, sampleRate, features);
        Lv2ActivationGuard::adopt (instance);
        return instance;
    }
}
#endif
