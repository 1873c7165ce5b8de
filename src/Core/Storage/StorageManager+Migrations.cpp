#include "Core/Storage/StorageManager.h"

#include "Platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kMainSchema = R"SQL(
CREATE TABLE IF NOT EXISTS chunks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    file_url TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'recording',
    is_deleted INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_chunks_status ON chunks(status);
CREATE INDEX IF NOT EXISTS idx_chunks_start_ts ON chunks(start_ts);
CREATE INDEX IF NOT EXISTS idx_chunks_status_start_ts ON chunks(status, start_ts);

CREATE TABLE IF NOT EXISTS analysis_batches (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    batch_start_ts INTEGER NOT NULL,
    batch_end_ts INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    reason TEXT,
    llm_metadata TEXT,
    detailed_transcription TEXT,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_analysis_batches_status ON analysis_batches(status);

CREATE TABLE IF NOT EXISTS batch_chunks (
    batch_id INTEGER NOT NULL REFERENCES analysis_batches(id) ON DELETE CASCADE,
    chunk_id INTEGER NOT NULL REFERENCES chunks(id) ON DELETE RESTRICT,
    PRIMARY KEY (batch_id, chunk_id)
);
CREATE INDEX IF NOT EXISTS idx_batch_chunks_chunk ON batch_chunks(chunk_id);

CREATE TABLE IF NOT EXISTS timeline_cards (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    batch_id INTEGER REFERENCES analysis_batches(id) ON DELETE CASCADE,
    start TEXT NOT NULL,
    end TEXT NOT NULL,
    start_ts INTEGER,
    end_ts INTEGER,
    day DATE NOT NULL,
    title TEXT NOT NULL,
    summary TEXT,
    category TEXT NOT NULL,
    subcategory TEXT,
    detailed_summary TEXT,
    metadata TEXT,
    video_summary_url TEXT,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_timeline_cards_day ON timeline_cards(day);
CREATE INDEX IF NOT EXISTS idx_timeline_cards_start_ts ON timeline_cards(start_ts);
CREATE INDEX IF NOT EXISTS idx_timeline_cards_time_range ON timeline_cards(start_ts, end_ts);

CREATE TABLE IF NOT EXISTS timeline_review_ratings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    rating TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_review_ratings_time ON timeline_review_ratings(start_ts, end_ts);

CREATE TABLE IF NOT EXISTS observations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    batch_id INTEGER NOT NULL REFERENCES analysis_batches(id) ON DELETE CASCADE,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    observation TEXT NOT NULL,
    metadata TEXT,
    llm_model TEXT,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_observations_batch_id ON observations(batch_id);
CREATE INDEX IF NOT EXISTS idx_observations_start_ts ON observations(start_ts);
CREATE INDEX IF NOT EXISTS idx_observations_time_range ON observations(start_ts, end_ts);
CREATE INDEX IF NOT EXISTS idx_observations_end_ts ON observations(end_ts);

CREATE TABLE IF NOT EXISTS screenshots (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    captured_at INTEGER NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER,
    idle_seconds_at_capture INTEGER,
    frame_index INTEGER,
    is_deleted INTEGER DEFAULT 0,
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_screenshots_captured_at ON screenshots(captured_at);
-- Segment lookups (sizing, marking) and the purge's walk over live captures.
CREATE INDEX IF NOT EXISTS idx_screenshots_file_path ON screenshots(file_path, is_deleted);
CREATE INDEX IF NOT EXISTS idx_screenshots_live_captured_at ON screenshots(captured_at) WHERE is_deleted = 0;

CREATE TABLE IF NOT EXISTS batch_screenshots (
    batch_id INTEGER NOT NULL REFERENCES analysis_batches(id) ON DELETE CASCADE,
    screenshot_id INTEGER NOT NULL REFERENCES screenshots(id) ON DELETE RESTRICT,
    PRIMARY KEY (batch_id, screenshot_id)
);
CREATE INDEX IF NOT EXISTS idx_batch_screenshots_screenshot ON batch_screenshots(screenshot_id);
)SQL";

const char* const kJournalSchema = R"SQL(
CREATE TABLE IF NOT EXISTS journal_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    day TEXT NOT NULL UNIQUE,
    intentions TEXT,
    notes TEXT,
    goals TEXT,
    reflections TEXT,
    summary TEXT,
    status TEXT NOT NULL DEFAULT 'draft',
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_journal_entries_day ON journal_entries(day);
CREATE INDEX IF NOT EXISTS idx_journal_entries_status ON journal_entries(status);
)SQL";

const char* const kStandupSchema = R"SQL(
CREATE TABLE IF NOT EXISTS daily_standup_entries (
    standup_day TEXT NOT NULL PRIMARY KEY,
    payload_json TEXT NOT NULL,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_daily_standup_entries_created_at ON daily_standup_entries(created_at DESC);
)SQL";

const char* const kDayGoalSchema = R"SQL(
CREATE TABLE IF NOT EXISTS day_goals (
    day TEXT NOT NULL PRIMARY KEY,
    focus_target_minutes INTEGER NOT NULL,
    distraction_limit_minutes INTEGER NOT NULL,
    is_skipped INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_day_goals_updated_at ON day_goals(updated_at DESC);

CREATE TABLE IF NOT EXISTS day_goal_categories (
    day TEXT NOT NULL,
    kind TEXT NOT NULL CHECK(kind IN ('focus', 'distraction')),
    category_id TEXT NOT NULL,
    category_name TEXT NOT NULL,
    category_color_hex TEXT NOT NULL,
    sort_order INTEGER NOT NULL,
    PRIMARY KEY (day, kind, category_id)
);
CREATE INDEX IF NOT EXISTS idx_day_goal_categories_day_kind ON day_goal_categories(day, kind, sort_order);
)SQL";

const char* const kLLMCallSchema = R"SQL(
CREATE TABLE IF NOT EXISTS llm_calls (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    batch_id INTEGER NULL,
    call_group_id TEXT NULL,
    attempt INTEGER NOT NULL DEFAULT 1,
    provider TEXT NOT NULL,
    model TEXT NULL,
    operation TEXT NOT NULL,
    status TEXT NOT NULL CHECK(status IN ('success','failure')),
    latency_ms INTEGER NULL,
    http_status INTEGER NULL,
    request_method TEXT NULL,
    request_url TEXT NULL,
    request_headers TEXT NULL,
    request_body TEXT NULL,
    response_headers TEXT NULL,
    response_body TEXT NULL,
    error_domain TEXT NULL,
    error_code INTEGER NULL,
    error_message TEXT NULL
);
CREATE INDEX IF NOT EXISTS idx_llm_calls_created ON llm_calls(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_llm_calls_group ON llm_calls(call_group_id, attempt);
CREATE INDEX IF NOT EXISTS idx_llm_calls_batch ON llm_calls(batch_id);
)SQL";

const char* const kChatSchema = R"SQL(
CREATE TABLE IF NOT EXISTS chat_conversations (
    id TEXT NOT NULL PRIMARY KEY,
    title TEXT NOT NULL,
    provider TEXT NOT NULL,
    cli_session_id TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_conversations_updated ON chat_conversations(updated_at DESC);

CREATE TABLE IF NOT EXISTS chat_messages (
    id TEXT NOT NULL PRIMARY KEY,
    conversation_id TEXT NOT NULL REFERENCES chat_conversations(id) ON DELETE CASCADE,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    sort_order INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_messages_conversation ON chat_messages(conversation_id, sort_order);
)SQL";

// Recording files that a recovered database did not list, kept until the
// recordings cap needs their room (oldest change first).
const char* const kUnlistedRecordingsSchema = R"SQL(
CREATE TABLE IF NOT EXISTS unlisted_recordings (
    file_path TEXT PRIMARY KEY,
    modified_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_unlisted_recordings_modified_at ON unlisted_recordings(modified_at);
)SQL";

const char* const kActiveCardIndexes = R"SQL(
CREATE INDEX IF NOT EXISTS idx_timeline_cards_active_start_ts ON timeline_cards(start_ts) WHERE is_deleted = 0;
CREATE INDEX IF NOT EXISTS idx_timeline_cards_active_batch ON timeline_cards(batch_id) WHERE is_deleted = 0;
)SQL";

} // namespace

void StorageManager::migrate()
{
    timedWrite(QStringLiteral("migrate"), [](Connection& db) {
        for (const char* script : {kMainSchema, kJournalSchema, kStandupSchema, kDayGoalSchema, kLLMCallSchema, kChatSchema,
                                   kUnlistedRecordingsSchema})
            db.executeScript(QString::fromUtf8(script));

        if (!db.columns(QStringLiteral("timeline_cards")).contains(QStringLiteral("is_deleted"))) {
            db.executeScript(QStringLiteral("ALTER TABLE timeline_cards ADD COLUMN is_deleted INTEGER NOT NULL DEFAULT 0;"));
            db.executeScript(QString::fromUtf8(kActiveCardIndexes));
            qCInfo(lcStorage).noquote() << QStringLiteral("Added is_deleted column and composite indexes to timeline_cards");
        }
        // Overlap queries ("ends after the window starts") walk live cards by
        // their end, so a window costs the same at the end of a long history;
        // with the start (and the always-zero is_deleted) beside the end, the
        // whole test is answered from the index, so a window in the middle of
        // the history does not read every later card only to drop it.
        db.executeScript(QStringLiteral(
            "DROP INDEX IF EXISTS idx_timeline_cards_active_end_ts;"
            "CREATE INDEX IF NOT EXISTS idx_timeline_cards_active_end_start_ts "
            "ON timeline_cards(end_ts, start_ts, is_deleted) WHERE is_deleted = 0;"));

        const QStringList screenshotColumns = db.columns(QStringLiteral("screenshots"));
        if (!screenshotColumns.contains(QStringLiteral("idle_seconds_at_capture"))) {
            db.executeScript(QStringLiteral("ALTER TABLE screenshots ADD COLUMN idle_seconds_at_capture INTEGER;"));
            qCInfo(lcStorage).noquote() << QStringLiteral("Added idle_seconds_at_capture column to screenshots");
        }
        if (!screenshotColumns.contains(QStringLiteral("frame_index"))) {
            db.executeScript(QStringLiteral("ALTER TABLE screenshots ADD COLUMN frame_index INTEGER;"));
            qCInfo(lcStorage).noquote() << QStringLiteral("Added frame_index column to screenshots");
        }
        // The recordings sweep asks of each file it finds whether it is live:
        // one entry per live segment answers that for almost every file from
        // a few pages, where the index of all rows costs a page per file.
        db.executeScript(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_screenshots_live_first_frames "
                                        "ON screenshots(file_path, is_deleted, frame_index) "
                                        "WHERE is_deleted = 0 AND frame_index = 0;"));

        if (!db.columns(QStringLiteral("day_goals")).contains(QStringLiteral("is_skipped"))) {
            db.executeScript(QStringLiteral("ALTER TABLE day_goals ADD COLUMN is_skipped INTEGER NOT NULL DEFAULT 0;"));
            qCInfo(lcStorage).noquote() << QStringLiteral("Added is_skipped column to day_goals");
        }
    });
}

// MARK: Older installations

namespace {
const char* const kDatabaseFileNames[] = {"chunks.sqlite", "chunks.sqlite-wal", "chunks.sqlite-shm"};
}

void StorageManager::migrateDatabaseLocationIfNeeded(const QString& legacyRecordingsDir, const QString& newDatabaseURL)
{
    const QDir legacy(legacyRecordingsDir);
    const QDir destination = QFileInfo(newDatabaseURL).absoluteDir();
    auto legacyPath = [&](const char* name) { return legacy.filePath(QString::fromLatin1(name)); };

    // The three files belong together: a log or index is only moved with the
    // database it belongs to, never on its own next to another database.
    if (!QFileInfo::exists(legacyPath(kDatabaseFileNames[0])))
        return;
    if (!destination.exists())
        QDir().mkpath(destination.path());

    for (const char* cname : kDatabaseFileNames) {
        const bool isMainFile = cname == kDatabaseFileNames[0];
        const QString name = QString::fromLatin1(cname);
        const QString target = destination.filePath(name);
        auto fail = [&](const QString& why) {
            qCWarning(lcStorage).noquote() << QStringLiteral("StorageManager: failed to migrate %1: %2").arg(name, why);
        };
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            if (!QFile::remove(target)) {
                fail(QStringLiteral("could not remove the existing %1").arg(target));
                if (isMainFile)
                    return; // keep the trio together in the recordings folder
                continue;
            }
        }
        if (!QFileInfo::exists(legacyPath(cname)))
            continue; // no companion to move; the stale one at the target is gone
        if (QFile::rename(legacyPath(cname), target)) {
            qCInfo(lcStorage).noquote() << QStringLiteral("StorageManager: migrated %1 to %2").arg(name, target);
        } else {
            fail(QStringLiteral("could not move %1").arg(legacyPath(cname)));
            if (isMainFile)
                return;
        }
    }
}

void StorageManager::migrateLegacyChunkPathsIfNeeded()
{
    // Paths were only ever rewritten out of a sandbox container, and this
    // platform has none: the application folder has always been where it is.
}
