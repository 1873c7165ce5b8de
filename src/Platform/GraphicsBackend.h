#pragma once

#include <QProcessEnvironment>

// How the application's windows are drawn.
//
// Ombrix lives in the tray and records all day; its views are plain 2D
// (text, rectangles, painted items) and none of them needs OpenGL. Drawing
// them with Qt Quick's software renderer keeps the OpenGL driver (Mesa's
// llvmpipe and LLVM, some 60 MB mapped) out of the process.
namespace GraphicsBackend {

// Chooses the software scene graph and leaves the X11 platform's OpenGL
// integration unloaded. Call it before the application object exists. A
// person who chose a back end themselves (QT_QUICK_BACKEND, QSG_RHI_BACKEND
// or QT_XCB_GL_INTEGRATION set) keeps theirs.
void chooseForApplication();

// The scene graph part alone: the software renderer for every Qt Quick
// window made from now on, unless QT_QUICK_BACKEND or QSG_RHI_BACKEND names
// another. Callable up to the first Qt Quick window (tests use it after
// their application object exists).
void useSoftwareSceneGraph();

// The X11 platform's OpenGL integration left unloaded (part of the choice
// above), unless QT_XCB_GL_INTEGRATION is set already.
void leaveOpenGlUnloaded();

// The environment for desktop programs started from here (a file manager, a
// browser): without the choice made for this process, which they may not
// share (they may need OpenGL).
QProcessEnvironment environmentForDesktopPrograms();

} // namespace GraphicsBackend
