#pragma once

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Chooses the `codex` program the application runs: the newest one that
// answers "--version" among the directories of the login shell's PATH and of
// this process's PATH, cached for the life of the process and replaced after
// a failed launch. Thread-safe; probing holds the lock, so concurrent callers
// wait for one resolution.
class CodexExecutableResolver {
public:
    enum class Source { path, codexApp, chatGPTApp };
    static QString sourceText(Source source); // "path", "codex_app", "chatgpt_app"

    struct Candidate {
        QString executablePath;
        Source source = Source::path;
    };

    struct Resolution {
        QString executablePath; // cleaned absolute path
        Source source = Source::path;
        QString version;        // the semantic version found, else the whole version line
        QString versionSummary; // the version line as printed
        bool operator==(const Resolution&) const = default;
    };

    using CandidateProvider = std::function<QList<Candidate>()>;
    using VersionProbe = std::function<std::optional<QString>(const QString& executablePath)>;

    explicit CodexExecutableResolver(CandidateProvider candidates = defaultCandidates,
                                     VersionProbe probe = probeVersion);
    static CodexExecutableResolver& shared();

    std::optional<Resolution> resolve();
    // After a failed launch of `failed`: nothing while it still answers;
    // otherwise the best other executable (the cache when it holds another).
    std::optional<Resolution> replacementIfUnavailable(const Resolution& failed);

    static QList<Candidate> defaultCandidates();
    // Appends "<dir>/codex" for every entry of a PATH text; empty and relative
    // entries are skipped.
    static void appendPathCandidates(const QString& pathText, QList<Candidate>& candidates);
    // The login shell's PATH from the output of the marker command; none when
    // no marker line was printed.
    static std::optional<QString> loginShellPath(const QString& output);
    static std::optional<QString> probeVersion(const QString& executablePath);

    // The first 2–4 part dotted version in a line, as its numbers and text.
    struct SemanticVersion {
        QList<qint64> components;
        QString text;
        bool operator==(const SemanticVersion&) const = default;
        bool operator<(const SemanticVersion& other) const;
    };
    static std::optional<SemanticVersion> semanticVersion(const QString& line);

private:
    std::optional<Resolution> resolveLocked(const QSet<QString>& excludingPaths);

    CandidateProvider m_candidates;
    VersionProbe m_probe;
    QMutex m_mutex;
    std::optional<Resolution> m_cached;
};
