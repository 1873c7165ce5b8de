#include "Core/Recording/ActiveDisplayTracker.h"

#include "Platform/Clock.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>

ActiveDisplayTracker::ActiveDisplayTracker(Source source, double pollHz, double debounceMs, double hysteresisInset,
                                           const Clock& clock, QObject* parent)
    : QObject(parent),
      m_source(std::move(source)),
      m_clock(clock),
      m_pollHz(std::max(pollHz, 0.01)),
      m_debounceSeconds(debounceMs > 0 ? debounceMs / 1000.0 : 0.0),
      m_hysteresisInset(hysteresisInset),
      m_stateQueue(std::make_unique<SerialQueue>(QStringLiteral("com.ombrix.ActiveDisplayTracker.state")))
{
    start();
}

ActiveDisplayTracker::~ActiveDisplayTracker()
{
    m_timer.reset();
    m_stateQueue.reset(); // finishes a sample in progress before the fields go
}

void ActiveDisplayTracker::start()
{
    const auto interval = std::chrono::milliseconds(static_cast<qint64>(1000.0 / m_pollHz));
    m_timer = std::make_unique<RepeatingTimer>(*m_stateQueue, interval, interval, [this] { pollDisplayOnBackground(); });
}

void ActiveDisplayTracker::handleDisplayChange()
{
    m_stateQueue->async([this] {
        m_candidateID.reset();
        m_candidateSince.reset();
    });
    m_stateQueue->async([this] { pollDisplayOnBackground(); });
}

void ActiveDisplayTracker::sampleNow()
{
    m_stateQueue->sync([this] { pollDisplayOnBackground(); });
}

void ActiveDisplayTracker::pollDisplayOnBackground()
{
    const auto pointer = m_source.pointerPosition ? m_source.pointerPosition() : std::nullopt;
    if (!pointer)
        return;
    const QList<CaptureDisplay> displays = m_source.displays ? m_source.displays() : QList<CaptureDisplay>();
    const int inset = static_cast<int>(m_hysteresisInset);
    const CaptureDisplay* chosen = nullptr;
    // A display containing the pointer well inside its edges wins; the margin
    // only decides where frames overlap.
    for (const CaptureDisplay& display : displays)
        if (display.frame.adjusted(inset, inset, -inset, -inset).contains(*pointer)) {
            chosen = &display;
            break;
        }
    if (!chosen)
        for (const CaptureDisplay& display : displays)
            if (display.frame.contains(*pointer)) {
                chosen = &display;
                break;
            }
    if (!chosen)
        return;

    const quint32 id = chosen->id;
    const double now = m_clock.absoluteTime();
    if (!m_candidateID || *m_candidateID != id) {
        m_candidateID = id;
        m_candidateSince = now;
        return;
    }
    if (now - m_candidateSince.value_or(now) >= m_debounceSeconds) {
        QPointer<ActiveDisplayTracker> self(this);
        QMetaObject::invokeMethod(
            this, [self, id] {
                if (self)
                    self->publish(id);
            },
            Qt::QueuedConnection);
    }
}

void ActiveDisplayTracker::publish(quint32 displayID)
{
    if (m_activeDisplayID == displayID)
        return;
    m_activeDisplayID = displayID;
    emit activeDisplayIDChanged(displayID);
}
