#pragma once

#include "Core/Focus/FlowSessionMirror.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Clock;

// What the floating overlay draws for the mirror's presentation: which bubble,
// where (by the creature's placement), which pills, the break countdown and
// the hover reveal. The replies go to the mirror.
class FlowOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY changed)
    Q_PROPERTY(bool showsBubble READ showsBubble NOTIFY changed)
    Q_PROPERTY(QPointF bubbleOffset READ bubbleOffset NOTIFY changed)
    Q_PROPERTY(bool showsNudgePills READ showsNudgePills NOTIFY changed)
    Q_PROPERTY(bool showsEndPills READ showsEndPills NOTIFY changed)
    Q_PROPERTY(bool showsBreakBubble READ showsBreakBubble NOTIFY changed)
    Q_PROPERTY(QString breakCountdown READ breakCountdown NOTIFY countdownChanged)
    Q_PROPERTY(bool showsHotspot READ showsHotspot NOTIFY changed)
    Q_PROPERTY(QRectF hotspotRect READ hotspotRect NOTIFY changed)
    Q_PROPERTY(QPointF pillsOffset READ pillsOffset NOTIFY changed)
    Q_PROPERTY(bool escalated READ escalated NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    Q_PROPERTY(bool showSnoozeOptions READ showSnoozeOptions NOTIFY changed)
    Q_PROPERTY(QString variant READ variant NOTIFY changed)

public:
    FlowOverlayModel(FlowSessionMirror& mirror, const Clock& clock, QObject* parent = nullptr);

    QString kind() const;
    QString bubbleText() const;
    bool showsBubble() const;
    QPointF bubbleOffset() const;
    bool showsNudgePills() const { return m_mirror.overlay().isNudge() && m_revealed; }
    bool showsEndPills() const;
    bool showsBreakBubble() const { return m_mirror.overlay().kind == FlowOverlayPresentation::Kind::onBreak; }
    QString breakCountdown() const;
    bool showsHotspot() const { return !m_mirror.overlay().isHidden(); }
    QRectF hotspotRect() const;
    QPointF pillsOffset() const;
    bool escalated() const { return m_mirror.overlay().escalated; }
    bool revealed() const { return m_revealed; }
    bool showSnoozeOptions() const { return m_showSnoozeOptions; }
    QString variant() const { return flowNudgeVariantText(m_mirror.overlayVariant()); }

    // "m:ss left" for the time left, truncated to whole seconds, never below 0:00.
    static QString formattedCountdown(double remainingSeconds);

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void backToWork();
    Q_INVOKABLE void toggleSnoozeOptions();
    Q_INVOKABLE void snooze(int minutes);
    Q_INVOKABLE void correctMistake();
    Q_INVOKABLE void startNewSession();
    Q_INVOKABLE void done();

signals:
    void changed();
    void countdownChanged();

private:
    void presentationChanged();

    FlowSessionMirror& m_mirror;
    const Clock& m_clock;
    FlowOverlayPresentation m_shown;
    bool m_revealed = false;
    bool m_showSnoozeOptions = false;
    QTimer m_countdownTimer;
};
