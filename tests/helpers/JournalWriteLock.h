#pragma once

#include <QProcess>
#include <QString>

// Another program holding the journal's write lock (an open "BEGIN
// IMMEDIATE" of python3's sqlite3) until released; it writes nothing.
class JournalWriteLock {
public:
    explicit JournalWriteLock(const QString& databaseFile);
    ~JournalWriteLock() { release(); }
    JournalWriteLock(const JournalWriteLock&) = delete;
    JournalWriteLock& operator=(const JournalWriteLock&) = delete;

    // Whether the lock is taken (waits for the holder to say so).
    bool isHeld();
    // Lets go of the lock and ends the holder.
    void release();

private:
    QProcess m_holder;
    bool m_held = false;
};
