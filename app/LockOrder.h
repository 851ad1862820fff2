#pragma once

/*
    Lock order of the whole program
    ================================

    Every thread that holds more than one of these locks takes them in this order, outermost
    first, and never takes an earlier one while it holds a later one. For each lock: who takes
    it, where, and what may be taken while it is held.

     1. Message-manager lock (juce::MessageManagerLock). The message thread owns it while it
        dispatches; each OpenGL render thread takes it for every frame (JUCE paints the
        component over the GL frame) and calls renderOpenGL while holding it. Sweep2DThread
        takes it (giving up as soon as it is asked to exit) only to ask its view what to draw
        (HarmonicAnalysisComponent::chooseSweep2DSource) and takes nothing else under it.
        A modal loop on the message thread (PopupMenu::show, FileChooser::showDialog, a modal
        AlertWindow) and runDispatchLoopUntil (OpenGLGraph::renderExportImage waiting for its
        frame, the measurer's message pump, ViewFactory::showEngines) hand it to whichever
        thread asks.
     2. threadSwapLock (AppGlobals.h) - taken by the message thread only, while an engine is
        created (MainContentComponent::createAudioThread) or dropped (removeHardwareEngine).
        Under it: the settings panel's value lock (connectAudioThread reads the pace), the
        views' engine hand-over (setFirstSlotThread ... : a ScopedPause, 3 for a moment, then
        5 to forget cached curves; HammersteinAnalysisComponent::modelLock) and the engine's
        locks (7) through the burst parameters, the notch filter and prepareAndStart.
     3. OpenGLGraph::renderLock - the render thread for one frame (renderGraph) and under it
        4, 5 and what 5 takes; the message thread for a moment to clear or set the graph's
        ready flag (ScopedPause, suspendDrawing/resumeDrawing, showing and hiding the plug-in
        browser), and for the whole software frame (OpenGLGraph::paint) or export frame
        (renderExportImage), with 4, 5 and what 5 takes under it. A ScopedPause holds no lock
        while it is alive, only the cleared flag.
     4. ParentTabComponent::curveLock - the stored curves and their colours: the render thread
        while it copies them (released before it takes 5); the message thread while it stores
        (storeCurves and the Hammerstein view's Store, which take 5 under it), deletes,
        recolours or swaps them (StoredGraphsListBoxModel, keep/show/swapStoredGraphs).
     5. curveComputationLock (context/UiContext.h) - every view's calculateCurves and the buffer
        it returns: the render thread, storeCurves, the text exporter, and the message thread
        when it forgets cached curves of a replaced engine (OscilloscopeComponent::takeLatencyOf,
        DynamicsComponent::forgetComputedBursts). Under it calculateCurves takes
        HammersteinAnalysisComponent::modelLock or the engine's resultLock / signalLock.
     6. ParentTabComponent::paintLock - the view's own painting (paint, paintGraphMessages) and
        the active flag (suspendDrawing/resumeDrawing). Never together with 2-5: the view's
        paint returns before JUCE paints the graph. Under it paint reads figures and axes of the
        engines (7: the harmonic view's result boxes, the linear view's latency notes, the
        performance view's shared range) and takes the two view locks below.
        Two views add locks of their own after paintLock:
        - HammersteinAnalysisComponent::modelLock - the branch spectra kept per engine and the
          order: the message thread while it analyses a capture or drops the spectra of gone
          engines (alone, or under 2 when an engine is handed over), paint (getOrder, under 6)
          and the render thread in calculateCurves (under 5). Nothing is taken while it is held.
        - HarmonicAnalysisComponent::sweep2DLock - the 2-D image: Sweep2DThread while it
          checks and writes the image (after it has released 1), paint (under 6) and the
          exporter (getSweepImage) while they copy it. Nothing is taken while it is held.
     7. The engines' locks (AudioThread): resultLock and signalLock, never held together by
        anyone (the engine thread takes them one at a time, and so do the measurement units
        and views). Taken under 2, 3, 4, 5 and 6 as said above, by Sweep2DThread while it
        copies a published sweep (Sweep2DMeasurement::computeImage, no other lock held) and by
        the message thread alone (sliders, switches, the mid/side button). Nothing is taken
        while either is held. exitLock is entered and left by the engine thread alone as the
        last action of its loop; no other thread takes it.
        The engine thread takes no lock of 1-6 (it never waits for the GUI).

    Leaf locks: held for a few statements, nothing taken under them, and never held while
    waiting for another thread:
      - SettingsComponent::valueLock (the panel's values): the panel's callbacks and their
        save, MainContentComponent::applySettings, and connectAudioThread under 2.
      - TransparentOpenGLComponent::snapshotLock (the background picture): the message thread
        while it stores a new snapshot or copies it, the render thread while it uploads it
        (before renderGraph takes 3).
      - HardwareCallbackProcessor::exchangeLock (spin lock): the engine and message threads
        while they prepare or reset the exchange; the audio device's callback only tries it
        and plays silence when it is busy.
      - Superprocess::mutex (plugins/): the scanner's wait for its worker and the connection's
        callbacks. MeasurementWatchdog::mutex (cli/): the measurer's watchdog and its caller.
      - Lv2ActivationGuard's table mutex (engine/): whichever thread makes, activates or frees an
        LV2 instance, for a table lookup; released before the plug-in's own function is called.
      - Lv2SampleRateBounds' world table mutex (engine/): whichever thread makes or frees a lilv
        world (JUCE's LV2 format), and the message thread while it replaces the bounds of a port
        with lv2:sampleRate as a plug-in is made; only lilv's own functions run under it.
      - ChildProcessPlugin::mutex (plugins/): the replies of a plug-in's child process and how
        it ended; the message thread while it asks the child something (it waits for the reply
        on the condition variable, which releases the mutex, at most the child time-out; under
        2 when an engine prepares the plug-in), the connection's reader thread while it files a
        reply, the state the child reported or the child's end. Cancellation::mutex (the child
        a load in progress is starting): the load's thread and the message thread cancelling
        it, for a kill at most. Parameter::textMutex (the texts a child gave) and
        ChildControlChannel::sendMutex (one message at a time onto the connection) are taken
        alone. The engine thread takes none of them: it hands blocks to the child through
        shared memory and a futex.

    Because a modal loop lets a render thread take lock 1 and then wait for 3-5, the message
    thread holds none of 2-7 across a modal box, menu, file chooser or runDispatchLoopUntil:
    it releases them before PopupMenu::show, FileChooser::showDialog or a modal dialog, and
    takes them again after. Warning boxes (showWarningBox) are asynchronous and may be shown
    under any lock.
    Paths that show a menu or chooser or pump messages: loading a plug-in file (chooser, then
    the menu of the plug-ins a file holds), PNG export (its frame is taken first, pumping
    messages with no lock held, then the chooser) and text export (chooser, then the curves),
    the settings and audio settings windows (non-modal), the stored-graph colour dialog and
    the settings panel's colour selectors (asynchronous).
*/
