#include "Core/AgentAccess/AgentsDayRecap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TestAgentsDayRecap : public QObject {
    Q_OBJECT

private slots:
    void decodingIsLenient()
    {
        const auto empty = AgentsDayRecap::fromJson(QJsonObject());
        QVERIFY(empty);
        QCOMPARE(empty->schemaVersion, 1);
        QVERIFY(empty->day.isEmpty() && empty->generatedAt.isEmpty() && empty->workstreams.isEmpty());

        const auto recap = AgentsDayRecap::fromJson(parse(R"({
            "schemaVersion": "2", "day": "2026-03-09",
            "workstreams": [
              {"summary": "s"},
              {"name": "Billing", "bullets": ["a", "b"], "threads": [
                 {"status": "Blocked", "source": "gpt", "turns": [{"role": "robot", "highlight": "keyinfo", "text": "t"}]},
                 {"title": "Fix", "status": "reviewReady", "source": "codex", "turns": "no"}]}]})"));
        QVERIFY(recap);
        QCOMPARE(recap->schemaVersion, 1);
        QCOMPARE(recap->workstreams.size(), 2);
        QCOMPARE(recap->workstreams.at(0).name, QStringLiteral("Untitled"));
        QCOMPARE(recap->workstreams.at(0).id, QStringLiteral("Untitled"));
        QCOMPARE(recap->workstreams.at(1).id, QStringLiteral("Billing"));
        const AgentThread first = recap->workstreams.at(1).threads.at(0);
        QCOMPARE(first.title, QStringLiteral("Untitled thread"));
        QCOMPARE(first.id, QStringLiteral("Untitled thread"));
        QCOMPARE(first.status, AgentThreadStatus::completed);
        QCOMPARE(first.source, AgentThreadSource::claude);
        QCOMPARE(first.turns.at(0).role, AgentTurnRole::agent);
        QCOMPARE(first.turns.at(0).highlight, AgentTurnHighlight::none);
        const AgentThread second = recap->workstreams.at(1).threads.at(1);
        QCOMPARE(second.status, AgentThreadStatus::reviewReady);
        QCOMPARE(second.source, AgentThreadSource::codex);
        QVERIFY(second.turns.isEmpty());

        // One bad element empties its list; a top level that is not an object fails.
        QVERIFY(AgentsDayRecap::fromJson(parse(R"({"workstreams": [{"name": "A"}, 3]})"))->workstreams.isEmpty());
        QVERIFY(AgentWorkstream::fromJson(parse(R"({"bullets": ["a", null]})"))->bullets.isEmpty());
        QVERIFY(!AgentsDayRecap::fromJson(QJsonArray()));
    }

    void encodingWritesEveryFieldButTheTurnId()
    {
        AgentTurn plain;
        plain.text = QStringLiteral("hello");
        QCOMPARE(plain.toJson().keys(), (QStringList{"bullets", "highlight", "role", "text"}));
        AgentTurn withArtifact = plain;
        withArtifact.artifactPath = QStringLiteral("/tmp/a.md");
        QVERIFY(withArtifact.toJson().contains("artifactPath"));
        QVERIFY(!withArtifact.toJson().contains("artifactName"));

        AgentsDayRecap recap;
        recap.day = QStringLiteral("2026-03-09");
        AgentWorkstream ws;
        ws.id = ws.name = QStringLiteral("W");
        AgentThread thread;
        thread.id = thread.title = QStringLiteral("T");
        thread.turns = {plain, withArtifact};
        ws.threads = {thread};
        recap.workstreams = {ws};
        const QJsonObject json = recap.toJson();
        QVERIFY(json.value("workstreams").toArray().at(0).toObject().contains("id"));
        const auto a = AgentsDayRecap::fromJson(json);
        const auto b = AgentsDayRecap::fromJson(json);
        QCOMPARE(a->toJson(), json);
        QVERIFY(a->workstreams.at(0).threads.at(0).turns.at(0).id != b->workstreams.at(0).threads.at(0).turns.at(0).id);
        QCOMPARE(allAgentThreadStatuses().size(), 4);

        using Kind = AgentsRecapStore::RunState::Kind;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(100);
        QCOMPARE((AgentsRecapStore::RunState{Kind::running, at, {}}), (AgentsRecapStore::RunState{Kind::running, at, {}}));
        QVERIFY(!((AgentsRecapStore::RunState{Kind::failed, {}, "a"}) == (AgentsRecapStore::RunState{Kind::failed, {}, "b"})));
    }
};

QTEST_GUILESS_MAIN(TestAgentsDayRecap)
#include "tst_agents_day_recap.moc"
