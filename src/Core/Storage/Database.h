#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An SQLite failure: the extended result code, SQLite's message and the SQL.
class DatabaseError : public std::exception {
public:
    DatabaseError(int resultCode, QString message, QString sql = {});

    int resultCode() const { return m_code; }
    int primaryResultCode() const { return m_code & 0xff; }
    const QString& message() const { return m_message; }
    const QString& sql() const { return m_sql; }
    // "SQLite error 26: file is not a database - while executing `…`"
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_code;
    QString m_message;
    QString m_sql;
    QByteArray m_what;
};

// The text of an error as the storage reports it: a DatabaseError's
// description, otherwise what() of the exception.
QString describeError(const std::exception& error);

// Arguments bind positionally to "?" placeholders. A null QVariant binds NULL;
// booleans and integers bind as INTEGER, doubles as REAL, texts as TEXT and
// byte arrays as BLOB.
using SqlArguments = QVariantList;

// One result row, read by column name (or index). NULL reads as a null QVariant.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, QVariantList values);

    int columnCount() const { return static_cast<int>(m_values.size()); }
    QStringList columnNames() const { return m_names ? *m_names : QStringList(); }

    QVariant value(int index) const;
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const { return value(column).isNull(); }

    qint64 int64(const QString& column, qint64 fallback = 0) const;
    double toDouble(const QString& column, double fallback = 0.0) const;
    QString string(const QString& column) const;

    std::optional<qint64> optionalInt64(const QString& column) const;
    std::optional<double> optionalDouble(const QString& column) const;
    std::optional<QString> optionalString(const QString& column) const;

    // The same by position, for readers that name their columns in the query.
    QString string(int index) const;
    std::optional<qint64> optionalInt64(int index) const;
    std::optional<QString> optionalString(int index) const;

private:
    int indexOf(const QString& column) const;
    std::shared_ptr<const QStringList> m_names;
    QVariantList m_values;
};

enum class CheckpointMode { Passive, Full, Restart, Truncate };
QString checkpointModeName(CheckpointMode mode); // "passive", "full", …

// One SQLite connection, used by one thread at a time. Statements with
// arguments are prepared once and cached.
class Connection {
public:
    enum class Mode { ReadWriteCreate, ReadOnly };

    // Opens a connection; throws DatabaseError when SQLite cannot open the file.
    static std::unique_ptr<Connection> open(const QString& path, Mode mode);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    bool isReadOnly() const { return m_readOnly; }
    const QString& path() const { return m_path; }

    // Runs SQL that may hold several statements, without arguments.
    void executeScript(const QString& sql);
    // Runs one statement with arguments, discarding any rows.
    void execute(const QString& sql, const SqlArguments& args = {});
    QList<Row> fetchAll(const QString& sql, const SqlArguments& args = {});
    std::optional<Row> fetchOne(const QString& sql, const SqlArguments& args = {});
    // The first column of the first row; a null QVariant when there is no row.
    QVariant fetchScalar(const QString& sql, const SqlArguments& args = {});

    qint64 lastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int changes() const;

    // Column names of a table, in order (PRAGMA table_info).
    QStringList columns(const QString& table);

    void checkpoint(CheckpointMode mode);
    // Copies this connection's "main" database into `destination` in one step.
    void backupTo(Connection& destination);

    // Builds the error for SQLite result `code` on this connection.
    DatabaseError error(int code, const QString& sql = {}) const;

    // "?,?,?" for `count` arguments (an IN list of ids).
    static QString placeholders(qsizetype count);

private:
    Connection(sqlite3* db, QString path, bool readOnly);
    sqlite3_stmt* prepare(const QString& sql);
    void bind(sqlite3_stmt* stmt, const QString& sql, const SqlArguments& args);
    template <typename RowHandler>
    void run(const QString& sql, const SqlArguments& args, RowHandler&& onRow);

    sqlite3* m_db;
    QString m_path;
    bool m_readOnly;
    QHash<QString, sqlite3_stmt*> m_statements;
};

struct PoolConfiguration {
    int maximumReaderCount = 5;
    bool foreignKeysEnabled = true;
    // Runs on every connection the pool opens, before its first use. An error
    // makes the opening of that connection fail.
    std::function<void(Connection&)> prepareDatabase;
};

// A pool of one writer and up to `maximumReaderCount` read-only readers on one
// database file. Reads run in one snapshot transaction beside each other and
// beside the writer; writes run one at a time in BEGIN IMMEDIATE transactions.
class DatabasePool {
public:
    // Opens the writer (creating the file when missing) and prepares it.
    // Throws DatabaseError on failure.
    static std::unique_ptr<DatabasePool> open(const QString& path, PoolConfiguration config);
    ~DatabasePool();

    const QString& path() const { return m_path; }
    int maximumReaderCount() const { return m_config.maximumReaderCount; }

    template <typename F>
    auto read(F&& body) -> std::invoke_result_t<F, Connection&>
    {
        return invoke(std::forward<F>(body), [this](const Body& b) { readImpl(b); });
    }

    template <typename F>
    auto write(F&& body) -> std::invoke_result_t<F, Connection&>
    {
        return invoke(std::forward<F>(body), [this](const Body& b) { writeImpl(b, true); });
    }

    // The writer outside any transaction (checkpoints).
    template <typename F>
    auto writeWithoutTransaction(F&& body) -> std::invoke_result_t<F, Connection&>
    {
        return invoke(std::forward<F>(body), [this](const Body& b) { writeImpl(b, false); });
    }

private:
    using Body = std::function<void(Connection&)>;
    DatabasePool(QString path, PoolConfiguration config);

    template <typename F, typename Runner>
    static auto invoke(F&& body, Runner&& runner) -> std::invoke_result_t<F, Connection&>
    {
        using R = std::invoke_result_t<F, Connection&>;
        if constexpr (std::is_void_v<R>) {
            runner(Body([&](Connection& c) { body(c); }));
        } else {
            std::optional<R> result;
            runner(Body([&](Connection& c) { result.emplace(body(c)); }));
            return std::move(*result);
        }
    }

    void readImpl(const Body& body);
    void writeImpl(const Body& body, bool transaction);
    std::unique_ptr<Connection> openConnection(Connection::Mode mode);
    std::unique_ptr<Connection> takeReader();
    void returnReader(std::unique_ptr<Connection> reader);

    QString m_path;
    PoolConfiguration m_config;

    std::mutex m_writerMutex;
    std::unique_ptr<Connection> m_writer;

    std::mutex m_readersMutex;
    std::condition_variable m_readerAvailable;
    std::vector<std::unique_ptr<Connection>> m_idleReaders;
    int m_openReaders = 0;
};
