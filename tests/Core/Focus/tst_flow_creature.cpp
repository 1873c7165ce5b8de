#include "Core/Focus/FlowCreature.h"

#include "Core/Focus/FlowTestDoubles.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// A player over manual timers whose clips last `frames` frames each (at 12 a
// second), but for the ones named missing or endless.
struct PlayerFixture {
    ManualClock clock{0};
    ManualFlowTimers timers{clock};
    QSet<FlowCreatureClip> missing;
    QSet<FlowCreatureClip> endless;
    int frames = 6;
    FlowCreaturePlayer player{timers, [this](FlowCreatureClip clip) -> std::optional<int> {
                                  if (missing.contains(clip))
                                      return std::nullopt;
                                  return endless.contains(clip) ? 1'000'000 : frames;
                              }};
    QList<std::optional<FlowCreatureClip>> shown;
    PlayerFixture()
    {
        QObject::connect(&player, &FlowCreaturePlayer::clipChanged, &player, [this] { shown.append(player.currentClip()); });
    }
    double clipSeconds() const { return frames / FlowCreature::framesPerSecond; }
};

} // namespace

class TestFlowCreature : public QObject {
    Q_OBJECT

private slots:
    void clipsHaveTheirNamesAnchorsAndShifts()
    {
        QSet<QString> names;
        for (int index = 0; index < FlowCreature::clipCount; ++index) {
            const auto clip = FlowCreatureClip(index);
            names.insert(FlowCreature::name(clip));
            QCOMPARE(FlowCreature::clipNamed(FlowCreature::name(clip)), clip);
        }
        QCOMPARE(names.size(), FlowCreature::clipCount);
        QCOMPARE(FlowCreature::name(FlowCreatureClip::dropFromTop), QStringLiteral("flow_drop_from_top"));
        QCOMPARE(FlowCreature::clipNamed(QStringLiteral("flow_exit_wave1")), FlowCreatureClip::exitWave1);
        QVERIFY(!FlowCreature::clipNamed(QStringLiteral("Flow_entrance")).has_value());
        QCOMPARE(FlowCreature::anchor(FlowCreatureClip::exitPlane), FlowCreatureAnchor::listen);
        QCOMPARE(FlowCreature::anchor(FlowCreatureClip::exitCopter), FlowCreatureAnchor::drop);
        QCOMPARE(FlowCreature::anchor(FlowCreatureClip::bathEnd), FlowCreatureAnchor::bath);

        // Only the listening clips move, and only when dropped from the top.
        QCOMPARE(FlowCreature::canvasOffset(FlowCreatureClip::listen1, FlowNudgeVariant::top), QPointF(-319, -80));
        QCOMPARE(FlowCreature::canvasOffset(FlowCreatureClip::fireLoop, FlowNudgeVariant::top), QPointF(-319, -80));
        QCOMPARE(FlowCreature::canvasOffset(FlowCreatureClip::listen1, FlowNudgeVariant::side), QPointF(0, 0));
        QCOMPARE(FlowCreature::canvasOffset(FlowCreatureClip::listen1, FlowNudgeVariant::peek), QPointF(0, 0));
        QCOMPARE(FlowCreature::canvasOffset(FlowCreatureClip::dropFromTop, FlowNudgeVariant::top), QPointF(0, 0));

        QSet<FlowCreatureClip> listens, exits;
        for (int draw = 0; draw < 200; ++draw) {
            listens.insert(FlowCreature::randomListen());
            exits.insert(FlowCreature::randomExit());
        }
        QCOMPARE(listens, (QSet{FlowCreatureClip::listen1, FlowCreatureClip::listen2}));
        QCOMPARE(exits, (QSet{FlowCreatureClip::exitWave1, FlowCreatureClip::exitWave2, FlowCreatureClip::exitMove1,
                              FlowCreatureClip::exitMove2}));
    }

    void aClipPlayedOnceCompletesAtItsEnd()
    {
        PlayerFixture f;
        int completions = 0;
        f.player.playOnce(FlowCreatureClip::exitPlane, [&] { ++completions; });
        QCOMPARE(f.player.currentClip(), FlowCreatureClip::exitPlane);
        f.timers.advance(f.clipSeconds() - 0.1);
        QCOMPARE(completions, 0);
        f.timers.advance(0.2);
        QCOMPARE(completions, 1);
        // Nothing is left to play, and the fallback does not call again.
        f.timers.advance(20);
        QCOMPARE(completions, 1);
        QCOMPARE(f.timers.pendingCount(), 0);
    }

    void aMissingClipCompletesAtOnceAndShowsNothing()
    {
        PlayerFixture f;
        f.player.play(FlowCreatureClip::entrance, FlowCreatureClip::waveLoop);
        f.missing.insert(FlowCreatureClip::exitWave1);
        int completions = 0;
        f.player.playOnce(FlowCreatureClip::exitWave1, [&] { ++completions; });
        QCOMPARE(completions, 1);
        QVERIFY(!f.player.currentClip().has_value());
        QCOMPARE(f.shown.last(), std::nullopt);
        f.timers.advance(20);
        QCOMPARE(completions, 1);
    }

    void aLaterPlayDropsTheWaitingCompletion()
    {
        {
            PlayerFixture f;
            int completions = 0;
            f.player.playOnce(FlowCreatureClip::fireEnd, [&] { ++completions; });
            f.timers.advance(0.1);
            f.player.play(FlowCreatureClip::entrance, FlowCreatureClip::waveLoop);
            f.timers.advance(30);
            QCOMPARE(completions, 0);
        }
        {
            PlayerFixture f;
            QStringList calls;
            f.player.playOnce(FlowCreatureClip::exitPlane, [&] { calls << QStringLiteral("first"); });
            f.player.playOnce(FlowCreatureClip::exitCopter, [&] { calls << QStringLiteral("second"); });
            f.timers.advance(30);
            QCOMPARE(calls, QStringList{QStringLiteral("second")});
        }
    }

    void anUnendingClipCompletesAfterTenSeconds()
    {
        PlayerFixture f;
        f.endless.insert(FlowCreatureClip::peekExit);
        int completions = 0;
        f.player.playOnce(FlowCreatureClip::peekExit, [&] { ++completions; });
        f.timers.advance(9.9);
        QCOMPARE(completions, 0);
        f.timers.advance(0.2);
        QCOMPARE(completions, 1);

        // A play request in between keeps the fallback from calling.
        f.player.playOnce(FlowCreatureClip::peekExit, [&] { ++completions; });
        f.timers.advance(5);
        f.player.play(FlowCreatureClip::peekEnter, FlowCreatureClip::peekWaveLoop);
        f.timers.advance(10);
        QCOMPARE(completions, 1);
    }

    void aLoopGoesOnWithOneCopyQueued()
    {
        PlayerFixture f;
        f.player.play(FlowCreatureClip::entrance, FlowCreatureClip::waveLoop);
        QCOMPARE(f.player.queue(), (QList{FlowCreatureClip::entrance, FlowCreatureClip::waveLoop}));
        f.timers.advance(f.clipSeconds() + 0.01);
        QCOMPARE(f.player.currentClip(), FlowCreatureClip::waveLoop);
        QCOMPARE(f.player.queue(), (QList{FlowCreatureClip::waveLoop, FlowCreatureClip::waveLoop}));
        f.timers.advance(f.clipSeconds() * 20);
        QCOMPARE(f.player.currentClip(), FlowCreatureClip::waveLoop);
        QCOMPARE(f.player.queue().size(), 2);
        QCOMPARE(f.shown, (QList<std::optional<FlowCreatureClip>>{FlowCreatureClip::entrance, FlowCreatureClip::waveLoop}));
    }

    void ensureLoopLeavesAPlayingLoopAlone()
    {
        PlayerFixture f;
        f.player.play(FlowCreatureClip::entrance, FlowCreatureClip::waveLoop);
        f.timers.advance(0.1);
        const int frame = f.player.frame();
        f.player.ensureLoop(FlowCreatureClip::waveLoop); // entrance on screen, wave loop next
        QCOMPARE(f.player.currentClip(), FlowCreatureClip::entrance);
        QCOMPARE(f.player.frame(), frame);
        f.timers.advance(f.clipSeconds());
        f.player.ensureLoop(FlowCreatureClip::waveLoop); // wave loop on screen
        QCOMPARE(f.shown.size(), 2);

        f.player.ensureLoop(FlowCreatureClip::peekWaveLoop);
        QCOMPARE(f.player.currentClip(), FlowCreatureClip::peekWaveLoop);
        QCOMPARE(f.player.loopClip(), FlowCreatureClip::peekWaveLoop);
        QCOMPARE(f.player.frame(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFlowCreature)
#include "tst_flow_creature.moc"
