#include "Platform/GraphicsBackend.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

// Apart from the rest: only this part of the choice needs Qt Quick.
namespace {

bool sceneGraphChosenByPerson()
{
    return !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

} // namespace

void GraphicsBackend::chooseForApplication()
{
    // A person who picked a scene graph or an OpenGL integration keeps what
    // they picked, and the OpenGL it may need.
    if (sceneGraphChosenByPerson() || !qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        return;
    useSoftwareSceneGraph();
    leaveOpenGlUnloaded();
}

void GraphicsBackend::useSoftwareSceneGraph()
{
    // Asked once: the scene graph warns about a request once it runs.
    static bool asked = false;
    if (!asked && !sceneGraphChosenByPerson())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    asked = true;
}
