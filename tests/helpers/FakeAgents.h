#pragma once

#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Fake `claude` and `codex` programs on the login shell's PATH: a home folder
// whose .bash_profile puts a bin folder first, both in a temporary folder.
// HOME, PATH, OMBRIX_HOME and FAKE_AGENT_DIR point into it while it lives.
// Each call N of an agent is scripted with files stdout-N, stderr-N, exit-N,
// sleep-N and hook-N (a shell snippet) and leaves args-N, env-N and stdin-N.
class FakeAgents {
public:
    FakeAgents()
    {
        m_savedHome = qgetenv("HOME");
        m_savedPath = qgetenv("PATH");
        const QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("home"));
        root.mkpath(QStringLiteral("calls"));
        root.mkpath(QStringLiteral("ombrix"));
        const QString script = TestPaths::source("/fixtures/agents/fake-agent");
        for (const QString& name : {QStringLiteral("claude"), QStringLiteral("codex")}) {
            QFile::copy(script, bin(name));
            QFile::setPermissions(bin(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile profile(root.filePath(QStringLiteral("home/.bash_profile")));
        profile.open(QIODevice::WriteOnly);
        profile.write("export PATH=\"" + root.filePath(QStringLiteral("bin")).toUtf8() + ":$PATH\"\n");
        profile.close();
        qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
        qputenv("PATH", root.filePath(QStringLiteral("bin")).toUtf8() + ":" + m_savedPath);
        qputenv("OMBRIX_HOME", root.filePath(QStringLiteral("ombrix")).toUtf8());
        qputenv("FAKE_AGENT_DIR", calls().toUtf8());
        qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());
    }
    ~FakeAgents()
    {
        qputenv("HOME", m_savedHome);
        qputenv("PATH", m_savedPath);
    }

    QString path() const { return m_dir.path(); }
    QString bin(const QString& name) const { return QDir(m_dir.path()).filePath(QStringLiteral("bin/") + name); }
    QString calls() const { return QDir(m_dir.path()).filePath(QStringLiteral("calls")); }
    QString file(const QString& name) const { return QDir(calls()).filePath(name); }

    void script(int call, const QString& kind, const QByteArray& content) const
    {
        QFile out(file(kind + QLatin1Char('-') + QString::number(call)));
        out.open(QIODevice::WriteOnly);
        out.write(content);
    }
    QByteArray read(const QString& name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QStringList args(int call) const
    {
        QString text = QString::fromUtf8(read(QStringLiteral("args-") + QString::number(call)));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.split(QLatin1Char('\n'));
    }
    int callCount() const { return read(QStringLiteral("count")).trimmed().toInt(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedHome;
    QByteArray m_savedPath;
};
