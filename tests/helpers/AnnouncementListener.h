#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class AppSandbox;

// What a screen reader speaks of the program's own accord, as it comes
// (AppSandbox::listenToAnnouncements): each notification or alert that
// showed, as "role\tname" ("notification\tTest successful.").
class AnnouncementListener {
public:
    AnnouncementListener(const AppSandbox& sandbox, int timeoutMs);
    ~AnnouncementListener();
    AnnouncementListener(const AnnouncementListener&) = delete;
    AnnouncementListener& operator=(const AnnouncementListener&) = delete;

    // False when the listener could not start.
    bool isListening() const { return m_process != nullptr; }
    // Everything heard so far, oldest first.
    QStringList heard();
    // Waits until `count` announcements have been heard: whether they were in time.
    bool waitForCount(qsizetype count, int timeoutMs);

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_heard;
};
