#include "Core/AI/Agents/CodexExecutableResolver.h"

#include "Core/AI/Agents/LoginShellRunner.h"
#include "Platform/Logging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>


namespace {

QString cleanedPath(const QString& path)
{
    return QDir::cleanPath(path);
}

struct Ranked {
    CodexExecutableResolver::Resolution resolution;
    std::optional<CodexExecutableResolver::SemanticVersion> version;
    qsizetype index = 0;
};

bool isPreferred(const Ranked& candidate, const Ranked& best)
{
    if (candidate.version && best.version) {
        if (*candidate.version == *best.version)
            return candidate.index < best.index;
        return *best.version < *candidate.version;
    }
    if (candidate.version)
        return true;
    if (best.version)
        return false;
    return candidate.index < best.index;
}

} // namespace

QString CodexExecutableResolver::sourceText(Source source)
{
    switch (source) {
    case Source::path: return QStringLiteral("path");
    case Source::codexApp: return QStringLiteral("codex_app");
    case Source::chatGPTApp: return QStringLiteral("chatgpt_app");
    }
    return {};
}

CodexExecutableResolver::CodexExecutableResolver(CandidateProvider candidates, VersionProbe probe)
    : m_candidates(std::move(candidates)), m_probe(std::move(probe))
{
}

CodexExecutableResolver& CodexExecutableResolver::shared()
{
    static CodexExecutableResolver resolver;
    return resolver;
}

bool CodexExecutableResolver::SemanticVersion::operator<(const SemanticVersion& other) const
{
    const qsizetype count = qMax(components.size(), other.components.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 a = i < components.size() ? components.at(i) : 0;
        const qint64 b = i < other.components.size() ? other.components.at(i) : 0;
        if (a != b)
            return a < b;
    }
    return false;
}

std::optional<CodexExecutableResolver::SemanticVersion> CodexExecutableResolver::semanticVersion(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("\\d+(?:\\.\\d+){1,3}"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    version.text = match.captured(0);
    for (const QString& piece : version.text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        if (ok)
            version.components.append(number);
    }
    if (version.components.size() < 2)
        return std::nullopt;
    return version;
}

std::optional<QString> CodexExecutableResolver::loginShellPath(const QString& output)
{
    static const QString marker = QStringLiteral("__OMBRIX_CODEX_PATH__=");
    std::optional<QString> found;
    for (const QString& line : output.split(QRegularExpression(QStringLiteral("[\\r\\n]")))) {
        if (line.startsWith(marker))
            found = line.mid(marker.size());
    }
    return found;
}

void CodexExecutableResolver::appendPathCandidates(const QString& pathText, QList<Candidate>& candidates)
{
    // An empty or relative entry would make the choice depend on the folder
    // the application happens to run in: such entries are skipped.
    for (const QString& entry : pathText.split(QLatin1Char(':'))) {
        if (entry.isEmpty() || !entry.startsWith(QLatin1Char('/')))
            continue;
        candidates.append({QDir(entry).filePath(QStringLiteral("codex")), Source::path});
    }
}

QList<CodexExecutableResolver::Candidate> CodexExecutableResolver::defaultCandidates()
{
    QList<Candidate> candidates;
    const LoginShellResult shell =
        LoginShellRunner::run(QStringLiteral("printf '__OMBRIX_CODEX_PATH__=%s\\n' \"$PATH\""), {}, 5);
    if (const std::optional<QString> path = loginShellPath(shell.stdout_))
        appendPathCandidates(*path, candidates);
    if (qEnvironmentVariableIsSet("PATH"))
        appendPathCandidates(qEnvironmentVariable("PATH"), candidates);
    return candidates;
}

std::optional<QString> CodexExecutableResolver::probeVersion(const QString& executablePath)
{
    const QFileInfo info(executablePath);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    const LoginShellResult result =
        LoginShellRunner::run(LoginShellRunner::shellEscape(executablePath) + QStringLiteral(" --version"), {}, 5);
    if (result.exitCode != 0)
        return std::nullopt;
    QString text = result.stdout_.trimmed();
    if (text.isEmpty())
        text = result.stderr_.trimmed();
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]")))) {
        if (!line.isEmpty())
            return line;
    }
    return std::nullopt;
}

std::optional<CodexExecutableResolver::Resolution> CodexExecutableResolver::resolve()
{
    QMutexLocker locker(&m_mutex);
    return resolveLocked({});
}

std::optional<CodexExecutableResolver::Resolution> CodexExecutableResolver::resolveLocked(const QSet<QString>& excludingPaths)
{
    if (m_cached && !excludingPaths.contains(cleanedPath(m_cached->executablePath)))
        return m_cached;

    QList<Candidate> kept;
    QSet<QString> seen;
    for (const Candidate& candidate : m_candidates()) {
        const QString path = cleanedPath(candidate.executablePath);
        if (excludingPaths.contains(path) || seen.contains(path))
            continue;
        seen.insert(path);
        kept.append({path, candidate.source});
    }

    std::optional<Ranked> best;
    for (qsizetype index = 0; index < kept.size(); ++index) {
        const std::optional<QString> line = m_probe(kept.at(index).executablePath);
        if (!line)
            continue;
        const std::optional<SemanticVersion> version = semanticVersion(*line);
        Ranked ranked{{kept.at(index).executablePath, kept.at(index).source, version ? version->text : *line, *line},
                      version,
                      index};
        if (!best || isPreferred(ranked, *best))
            best = ranked;
    }

    m_cached = best ? std::optional<Resolution>(best->resolution) : std::nullopt;
    if (best) {
        qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Resolved Codex ") + best->resolution.version + QStringLiteral(" from ")
                                         + sourceText(best->resolution.source) + QStringLiteral(": ") + best->resolution.executablePath;
    }
    return m_cached;
}

std::optional<CodexExecutableResolver::Resolution> CodexExecutableResolver::replacementIfUnavailable(const Resolution& failed)
{
    QMutexLocker locker(&m_mutex);
    if (m_probe(failed.executablePath))
        return std::nullopt;
    const QString path = cleanedPath(failed.executablePath);
    if (m_cached && cleanedPath(m_cached->executablePath) == path)
        m_cached.reset();
    return resolveLocked({path});
}
