#include "Platform/GraphicsBackend.h"

namespace {

constexpr char kGlIntegrationVariable[] = "QT_XCB_GL_INTEGRATION";

// Set when the variable was put in the environment here, not by the person.
bool g_glIntegrationChosenHere = false;

} // namespace

namespace GraphicsBackend {

void leaveOpenGlUnloaded()
{
    // Without an OpenGL integration the X11 platform does not load libGL's
    // driver (Mesa, LLVM). It stays in the environment for the whole run: the
    // platform looks it up when something first asks it about OpenGL, which
    // can be late.
    if (qEnvironmentVariableIsEmpty(kGlIntegrationVariable)) {
        qputenv(kGlIntegrationVariable, "none");
        g_glIntegrationChosenHere = true;
    }
}

QProcessEnvironment environmentForDesktopPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (g_glIntegrationChosenHere)
        environment.remove(QString::fromLatin1(kGlIntegrationVariable));
    return environment;
}

} // namespace GraphicsBackend
