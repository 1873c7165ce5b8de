#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// The arguments of launches that the running instance took and has not
// followed yet, kept on the disk until it has: each launch in a small file
// of its own in a private folder, written whole and synced before the
// launch is told that they were taken, and removed once they were followed.
// What a launch was told was taken so outlives a quit cut short by its
// deadline, a crash or kill -9: the next instance finds it there and
// follows it. Only the instance that holds the locks uses the folder.
class KeptLaunches {
public:
    struct Launch {
        quint64 number = 0; // in the order they came
        QStringList arguments;
    };

    explicit KeptLaunches(QString folder);

    QString folder() const { return m_folder; }

    // The launches kept there, in the order they came; those added later are
    // numbered after them. A file that holds no launch (damaged, or no file)
    // is removed, and so is one whose writing was cut short (its launch was
    // never told that it was taken); one that cannot be read is left, saying so.
    QList<Launch> load();
    // Keeps a launch: its number once its file is on the disk, synced; none
    // when it could not be written (`error` says why). From any thread.
    std::optional<quint64> add(const QStringList& arguments, QString* error);
    // The launches have been followed: their files go. From any thread.
    void remove(const QList<quint64>& numbers);

private:
    QString pathOf(quint64 number) const;

    QString m_folder;
    std::atomic<quint64> m_next{1};
};
