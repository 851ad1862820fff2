#pragma once

/*
    Lock order of the whole program
    ================================

    Every thread that holds more than one of these locks takes them in this order, outermost
    first, and never takes an earlier one while it holds a later one:

     1. Message-manager lock (juce::MessageManagerLock). The message thread owns it while it
        dispatches; each OpenGL render thread takes it for every frame (JUCE paints the
        component over the GL frame) and calls renderOpenGL while holding it. A modal loop on
        the message thread (PopupMenu::show, FileChooser::showDialog, a modal AlertWindow)
        hands it to whichever render thread asks.
     2. threadSwapLock (AppGlobals.h) - message thread, while an engine is created or replaced.
     3. OpenGLGraph::renderLock - render thread for one frame; the message thread while it clears
        or sets the graph's ready flag (ScopedPause, suspendDrawing/resumeDrawing) or takes the
        software/export frame.
     4. ParentTabComponent::curveLock - the stored curves and their colours: render thread while
        it copies them, message thread while it stores, deletes, recolours or swaps them.
     5. curveComputationLock (context/UiContext.h) - every view's calculateCurves and the buffer it
        returns: render thread, storeCurves, the text exporter.
     6. ParentTabComponent::paintLock - the view's own painting; taken alone (never together with
        3-5) by paint and by suspendDrawing/resumeDrawing.
        Two views add locks of their own at this level:
        - HammersteinAnalysisComponent::modelLock - the branch spectra kept per engine: the
          message thread while it analyses a capture (inside a ScopedPause, so after 3) and the
          render thread in calculateCurves (under 5). Nothing else is taken while it is held.
        - HarmonicAnalysisComponent::sweep2DLock - the 2-D image: Sweep2DThread while it writes
          the image (after it has released 1), paint and the exporter while they copy it.
          Nothing else is taken while it is held; the worker takes 1 only through a
          MessageManagerLock that gives up when the worker is asked to stop.
     7. The engines' locks (AudioThread): exitLock (the engine thread, for a whole run), then
        signalLock and resultLock, which the engine thread takes one at a time. Views and the
        exporter take resultLock/signalLock inside calculateCurves, i.e. under 5.
        The engine thread takes no lock of 1-6 (it never waits for the GUI).

    Because a modal loop lets a render thread take lock 1 and then wait for 3-5, the message
    thread holds none of 2-7 across a modal box, menu or file chooser: it releases them before
    PopupMenu::show, FileChooser::showDialog or a modal dialog, and takes them again after.
    Warning boxes (showWarningBox) are asynchronous and may be shown under any lock.
    Paths that show a menu or chooser: loading a plug-in file (chooser, then the menu of the
    plug-ins a file holds), PNG and text export (chooser after the frame has been taken), the
    settings and audio settings windows (non-modal), stored-graph colour dialog (asynchronous).
*/
