#pragma once

#include <cstddef>

struct LilvInstanceImpl;

/**
    Lets an LV2 plug-in instance be freed without ever having been activated.

    Some C plug-ins (swh's GLAME filters) build their state in activate and tear it down in
    cleanup without checking that it exists. LV2 allows a host to free an instance it never
    activated, and JUCE's LV2 host does so with the first instance it makes (it makes another
    when it is prepared), so these plug-ins crash as soon as they are loaded.

    Every LV2 instance the program makes passes through adopt: JUCE's LV2 host calls lilv's
    lilv_plugin_instantiate, and the linker sends those calls to a wrapper here that calls
    lilv and then adopts the instance (see engine/CMakeLists.txt). An adopted instance gets
    its own copy of its plug-in's descriptor in which
      - activate marks the instance as activated, then calls the plug-in's activate;
      - cleanup, for an instance never activated, first calls the plug-in's activate and
        deactivate (LV2 allows any number of such pairs before cleanup), then the plug-in's
        cleanup, and forgets the instance and the copy.
    Every other entry of the copy (URI, instantiate, connect_port, run, deactivate,
    extension_data) is the plug-in's own function, so the processing path is exactly what it
    was: no lock and no lookup in run.

    The table of adopted instances has a mutex (a leaf lock, see app/LockOrder.h), taken only
    while an instance is made, activated or freed, never while a plug-in function runs.
*/
class Lv2ActivationGuard
{
public:
    /** Gives the instance the guarding descriptor. Does nothing for a null instance, a plug-in
        without activate, a handle that is already adopted (a plug-in that hands out one handle
        twice), or when memory runs out; such an instance is used exactly as lilv made it. */
    static void adopt (LilvInstanceImpl* instance) noexcept;

    /** The number of adopted instances not yet freed. */
    static std::size_t getNumAdopted() noexcept;

    Lv2ActivationGuard() = delete;
};
