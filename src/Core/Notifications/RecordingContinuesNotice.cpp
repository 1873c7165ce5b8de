#include "Core/Notifications/RecordingContinuesNotice.h"

#include <QCoreApplication>

RecordingContinuesNotice::RecordingContinuesNotice(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

QString RecordingContinuesNotice::summary()
{
    return QCoreApplication::translate("RecordingContinuesNotice", "Ombrix is still recording");
}

QString RecordingContinuesNotice::body()
{
    return QCoreApplication::translate("RecordingContinuesNotice",
                                       "Recording goes on with the window closed. To stop it, open Ombrix again and "
                                       "choose Pause, or quit Ombrix with Ctrl+Q.");
}

void RecordingContinuesNotice::windowClosed()
{
    if (m_posted || !m_deps.isRecording() || m_deps.hasTrayHost())
        return;
    m_posted = true;
    m_deps.notify(summary(), body());
}
