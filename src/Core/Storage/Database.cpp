#include "Core/Storage/Database.h"

#include <QFile>

#include <sqlite3.h>

namespace {
thread_local const DatabasePool* t_writerHeldBy = nullptr;

struct WriterScope {
    explicit WriterScope(const DatabasePool* pool) { t_writerHeldBy = pool; }
    ~WriterScope() { t_writerHeldBy = nullptr; }
};
} // namespace

// MARK: DatabaseError

DatabaseError::DatabaseError(int resultCode, QString message, QString sql)
    : m_code(resultCode), m_message(std::move(message)), m_sql(std::move(sql))
{
    m_what = description().toUtf8();
}

QString DatabaseError::description() const
{
    QString text = QStringLiteral("SQLite error %1: %2").arg(m_code).arg(m_message);
    if (!m_sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(m_sql.simplified());
    return text;
}

QString describeError(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const DatabaseError*>(&error))
        return db->description();
    return QString::fromUtf8(error.what());
}

// MARK: Row

Row::Row(std::shared_ptr<const QStringList> names, QVariantList values)
    : m_names(std::move(names)), m_values(std::move(values))
{
}

int Row::indexOf(const QString& column) const
{
    if (!m_names)
        return -1;
    return static_cast<int>(m_names->indexOf(column));
}

QVariant Row::value(int index) const
{
    if (index < 0 || index >= m_values.size())
        return {};
    return m_values.at(index);
}

QVariant Row::value(const QString& column) const
{
    return value(indexOf(column));
}

qint64 Row::int64(const QString& column, qint64 fallback) const
{
    return optionalInt64(column).value_or(fallback);
}

double Row::toDouble(const QString& column, double fallback) const
{
    return optionalDouble(column).value_or(fallback);
}

QString Row::string(const QString& column) const
{
    return optionalString(column).value_or(QString());
}

std::optional<qint64> Row::optionalInt64(const QString& column) const
{
    return optionalInt64(indexOf(column));
}

std::optional<qint64> Row::optionalInt64(int index) const
{
    const QVariant v = value(index);
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    return std::nullopt;
}

std::optional<double> Row::optionalDouble(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok)
        return d;
    return std::nullopt;
}

QString Row::string(int index) const
{
    return optionalString(index).value_or(QString());
}

std::optional<QString> Row::optionalString(const QString& column) const
{
    return optionalString(indexOf(column));
}

std::optional<QString> Row::optionalString(int index) const
{
    const QVariant v = value(index);
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

QString checkpointModeName(CheckpointMode mode)
{
    switch (mode) {
    case CheckpointMode::Passive:
        return QStringLiteral("passive");
    case CheckpointMode::Full:
        return QStringLiteral("full");
    case CheckpointMode::Restart:
        return QStringLiteral("restart");
    case CheckpointMode::Truncate:
        return QStringLiteral("truncate");
    }
    return QStringLiteral("passive");
}

// MARK: Connection

std::unique_ptr<Connection> Connection::open(const QString& path, Mode mode)
{
    sqlite3* db = nullptr;
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        | SQLITE_OPEN_NOMUTEX;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DatabaseError(code, message);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<Connection>(new Connection(db, path, mode == Mode::ReadOnly));
}

Connection::Connection(sqlite3* db, QString path, bool readOnly)
    : m_db(db), m_path(std::move(path)), m_readOnly(readOnly)
{
}

Connection::~Connection()
{
    for (sqlite3_stmt* stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    sqlite3_close_v2(m_db);
}

DatabaseError Connection::error(int code, const QString& sql) const
{
    const int extended = sqlite3_extended_errcode(m_db);
    const int resultCode = (extended & 0xff) == (code & 0xff) ? extended : code;
    return DatabaseError(resultCode, QString::fromUtf8(sqlite3_errmsg(m_db)), sql);
}

QString Connection::placeholders(qsizetype count)
{
    QString out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(',');
        out += QLatin1Char('?');
    }
    return out;
}

void Connection::executeScript(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = utf8.constData();
    while (tail && *tail) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        int rc = sqlite3_prepare_v2(m_db, tail, -1, &stmt, &next);
        if (rc != SQLITE_OK)
            throw error(rc, QString::fromUtf8(tail));
        if (!stmt) { // whitespace or a comment
            tail = next;
            continue;
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            const DatabaseError e = error(rc, QString::fromUtf8(sqlite3_sql(stmt)));
            sqlite3_finalize(stmt);
            throw e;
        }
        sqlite3_finalize(stmt);
        tail = next;
    }
}

sqlite3_stmt* Connection::prepare(const QString& sql)
{
    if (sqlite3_stmt* cached = m_statements.value(sql))
        return cached;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc, sql);
    if (!stmt)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    // Keep the cache bounded; statements built from id lists vary in length.
    if (m_statements.size() >= 256) {
        for (sqlite3_stmt* old : std::as_const(m_statements))
            sqlite3_finalize(old);
        m_statements.clear();
    }
    m_statements.insert(sql, stmt);
    return stmt;
}

void Connection::bind(sqlite3_stmt* stmt, const QString& sql, const SqlArguments& args)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != args.size())
        throw DatabaseError(SQLITE_RANGE,
                            QStringLiteral("wrong number of arguments: %1 given, %2 expected").arg(args.size()).arg(expected),
                            sql);
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& v = args.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(stmt, index);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt, index, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::Short:
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                break;
            case QMetaType::ULongLong:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(v.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            throw error(rc, sql);
    }
}

template <typename RowHandler>
void Connection::run(const QString& sql, const SqlArguments& args, RowHandler&& onRow)
{
    sqlite3_stmt* stmt = prepare(sql);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{stmt};
    bind(stmt, sql, args);
    std::shared_ptr<QStringList> names;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int count = sqlite3_column_count(stmt);
        if (!names) {
            auto list = std::make_shared<QStringList>();
            for (int i = 0; i < count; ++i)
                list->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
            names = std::move(list);
        }
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                values.append(QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt, i)));
                break;
            case SQLITE_FLOAT:
                values.append(sqlite3_column_double(stmt, i));
                break;
            case SQLITE_TEXT:
                values.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                sqlite3_column_bytes(stmt, i)));
                break;
            case SQLITE_BLOB:
                values.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                         sqlite3_column_bytes(stmt, i)));
                break;
            default:
                values.append(QVariant());
                break;
            }
        }
        if (!onRow(Row(names, std::move(values))))
            return;
    }
    if (rc != SQLITE_DONE)
        throw error(rc, sql);
}

void Connection::execute(const QString& sql, const SqlArguments& args)
{
    run(sql, args, [](Row&&) { return true; });
}

QList<Row> Connection::fetchAll(const QString& sql, const SqlArguments& args)
{
    QList<Row> rows;
    run(sql, args, [&rows](Row&& row) {
        rows.append(std::move(row));
        return true;
    });
    return rows;
}

std::optional<Row> Connection::fetchOne(const QString& sql, const SqlArguments& args)
{
    std::optional<Row> first;
    run(sql, args, [&first](Row&& row) {
        first = std::move(row);
        return false;
    });
    return first;
}

QVariant Connection::fetchScalar(const QString& sql, const SqlArguments& args)
{
    const auto row = fetchOne(sql, args);
    return row ? row->value(0) : QVariant();
}

qint64 Connection::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

QStringList Connection::columns(const QString& table)
{
    QStringList names;
    // Table names cannot be bound; callers pass fixed names only.
    for (const Row& row : fetchAll(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        names.append(row.string(QStringLiteral("name")));
    return names;
}

void Connection::checkpoint(CheckpointMode mode)
{
    int sqliteMode = SQLITE_CHECKPOINT_PASSIVE;
    switch (mode) {
    case CheckpointMode::Passive:
        sqliteMode = SQLITE_CHECKPOINT_PASSIVE;
        break;
    case CheckpointMode::Full:
        sqliteMode = SQLITE_CHECKPOINT_FULL;
        break;
    case CheckpointMode::Restart:
        sqliteMode = SQLITE_CHECKPOINT_RESTART;
        break;
    case CheckpointMode::Truncate:
        sqliteMode = SQLITE_CHECKPOINT_TRUNCATE;
        break;
    }
    int logFrames = 0;
    int checkpointed = 0;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", sqliteMode, &logFrames, &checkpointed);
    if (rc != SQLITE_OK)
        throw error(rc, QStringLiteral("wal_checkpoint(%1)").arg(checkpointModeName(mode)));
}

void Connection::backupTo(Connection& destination)
{
    sqlite3_backup* backup = sqlite3_backup_init(destination.m_db, "main", m_db, "main");
    if (!backup)
        throw destination.error(sqlite3_errcode(destination.m_db), QStringLiteral("backup"));
    const int stepRc = sqlite3_backup_step(backup, -1);
    const int finishRc = sqlite3_backup_finish(backup);
    if (stepRc != SQLITE_DONE)
        throw DatabaseError(stepRc, QString::fromUtf8(sqlite3_errstr(stepRc)), QStringLiteral("backup"));
    if (finishRc != SQLITE_OK)
        throw destination.error(finishRc, QStringLiteral("backup"));
}

// MARK: DatabasePool

DatabasePool::DatabasePool(QString path, PoolConfiguration config)
    : m_path(std::move(path)), m_config(std::move(config))
{
}

DatabasePool::~DatabasePool()
{
    std::lock_guard writerLock(m_writerMutex);
    std::lock_guard readersLock(m_readersMutex);
    m_idleReaders.clear();
    m_writer.reset();
}

std::unique_ptr<DatabasePool> DatabasePool::open(const QString& path, PoolConfiguration config)
{
    std::unique_ptr<DatabasePool> pool(new DatabasePool(path, std::move(config)));
    pool->m_writer = pool->openConnection(Connection::Mode::ReadWriteCreate);
    return pool;
}

std::unique_ptr<Connection> DatabasePool::openConnection(Connection::Mode mode)
{
    auto connection = Connection::open(m_path, mode);
    if (m_config.foreignKeysEnabled)
        connection->executeScript(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (m_config.prepareDatabase)
        m_config.prepareDatabase(*connection);
    return connection;
}

std::unique_ptr<Connection> DatabasePool::takeReader()
{
    std::unique_lock lock(m_readersMutex);
    for (;;) {
        if (!m_idleReaders.empty()) {
            auto reader = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return reader;
        }
        if (m_openReaders < m_config.maximumReaderCount) {
            ++m_openReaders;
            lock.unlock();
            try {
                return openConnection(Connection::Mode::ReadOnly);
            } catch (...) {
                lock.lock();
                --m_openReaders;
                m_readerAvailable.notify_one();
                throw;
            }
        }
        m_readerAvailable.wait(lock);
    }
}

void DatabasePool::returnReader(std::unique_ptr<Connection> reader)
{
    {
        std::lock_guard lock(m_readersMutex);
        if (reader)
            m_idleReaders.push_back(std::move(reader));
        else
            --m_openReaders;
    }
    m_readerAvailable.notify_one();
}

void DatabasePool::readImpl(const Body& body)
{
    auto reader = takeReader();
    try {
        reader->executeScript(QStringLiteral("BEGIN DEFERRED"));
    } catch (...) {
        returnReader(std::move(reader));
        throw;
    }
    try {
        body(*reader);
        reader->executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        if (!sqlite3_get_autocommit(reader->handle())) {
            try {
                reader->executeScript(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // A connection that cannot roll back is dropped.
                reader.reset();
            }
        }
        returnReader(std::move(reader));
        throw;
    }
    returnReader(std::move(reader));
}

void DatabasePool::writeImpl(const Body& body, bool transaction)
{
    if (t_writerHeldBy == this)
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a write was started inside another write"));
    std::lock_guard lock(m_writerMutex);
    WriterScope scope(this);
    Connection& writer = *m_writer;
    if (!transaction) {
        body(writer);
        return;
    }
    writer.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        body(writer);
        writer.executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        if (!sqlite3_get_autocommit(writer.handle())) {
            try {
                writer.executeScript(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }
}
