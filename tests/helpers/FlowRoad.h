#pragma once

#include "helpers/LoopbackHttpServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>

class AppSandbox;

// A fake `codex` on the sandbox user's login PATH, for focus-mode roads. Each
// call N is scripted with stdout-N (and the other files of the fake agent)
// and leaves args-N and stdin-N in calls().
class SandboxCodex {
public:
    explicit SandboxCodex(AppSandbox& sandbox);

    QString calls() const { return m_calls; }
    void script(int call, const QByteArray& output) const;
    QByteArray read(const QString& name) const;
    QByteArray args(int call) const;
    QByteArray input(int call) const;
    int callCount() const;
    // Whether a call after `after` was fed a text containing `needle`.
    bool laterInputContains(int after, const QByteArray& needle) const;

    // A briefing's answer: the thread it opened, then an on-task verdict.
    static QByteArray briefingReply(const QByteArray& threadId);

private:
    QString m_calls;
};

// A focus page on 127.0.0.1, served at url(). Once the bridge is there it
// sends "ready", then starts a feisty session of `sessionSeconds` (25
// minutes unless said) on "Write the report", and reports each answer and
// event back to the server as /report?step=…&answer=… ("ready", "state",
// "event") so a test sees what the page got. While not serving, loading the
// page drops the connection.
class FlowTestPage {
public:
    explicit FlowTestPage(int sessionSeconds = 25 * 60);

    QString url() const;
    void setServing(bool serving) { m_serving = serving; }

    // The page's reports of one step, decoded, oldest first.
    QList<QJsonObject> reports(const QString& step) const;
    // The first report of a step; empty until it came.
    QJsonObject reported(const QString& step) const;
    // The first event of that name the page received; empty until it came.
    QJsonObject event(const QString& name) const;

private:
    std::atomic<bool> m_serving = true;
    LoopbackHttpServer m_server;
};

// Settings for a road through the Flow tab: onboarded, not recording, checks
// every 5 s and, unless empty, the page at `pageUrl` as the focus page.
QJsonObject flowRoadSettings(const QString& pageUrl = {});

// The focus session the program stored ("flowNativeSnapshot"), decoded.
QJsonObject storedFlowSession(const AppSandbox& sandbox);
// The session timeline file the program keeps, decoded.
QJsonObject storedFlowTimeline(const AppSandbox& sandbox);
