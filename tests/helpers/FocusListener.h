#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

class AppSandbox;

// What a screen reader reads as the keyboard focus moves in the program
// (AppSandbox::listenToFocusEvents): each node that took the focus, in turn,
// with the nodes it lies in. Orca reads an alert when the focus enters it:
// its name and its text, then the control that took the focus.
class FocusListener {
public:
    FocusListener(const AppSandbox& sandbox, int timeoutMs);
    ~FocusListener();
    FocusListener(const FocusListener&) = delete;
    FocusListener& operator=(const FocusListener&) = delete;

    // False when the listener could not start.
    bool isListening() const { return m_process != nullptr; }
    // Every node that took the focus so far, oldest first, as read then.
    QList<QJsonObject> heard();
    // Waits until the focus has gone into an alert `count` times (see
    // alertEntries): where it did the last time; -1 when it had not in time.
    qsizetype waitForAlertEntry(int count, int timeoutMs);
    // The nodes heard, one line each ("role\tname < the nodes it lies in"),
    // for a failure's message.
    QString describe();

    // "role\tname" of the node that took the focus, as
    // AppSandbox::focusedAccessible() gives it.
    static QString node(const QJsonObject& event);
    // The innermost alert the node lies in, {"role", "name", "description"};
    // empty when it lies in none.
    static QJsonObject alertAround(const QJsonObject& event);
    // Where the focus went into an alert, each time it did, among the nodes
    // that took it in turn (heard()).
    static QList<qsizetype> alertEntries(const QList<QJsonObject>& heard);
    // Whether, from `from` on, the focus was on `node` ("role\tname") in an
    // alert and nowhere else, but for the last node heard: where it went as
    // the alert closed.
    static bool stayedOn(const QList<QJsonObject>& heard, qsizetype from, const QString& node);

    // The same for any role of the nodes the focus lies in ("dialog"):
    // the innermost node of that role around the node that took the focus
    // ({"role", "name", "description"}; empty when none), and where the
    // focus went into one named `name`, each time it did.
    static QJsonObject around(const QJsonObject& event, const QString& role);
    static QList<qsizetype> entries(const QList<QJsonObject>& heard, const QString& role, const QString& name);
    // Waits until the focus has gone into such a node `count` times: where
    // it did the last time; -1 when it had not in time.
    qsizetype waitForEntry(const QString& role, const QString& name, int count, int timeoutMs);
    // Whether, from `from` on, every node that took the focus lay in such a
    // node, but for the last node heard: where it went as that closed.
    static bool stayedIn(const QList<QJsonObject>& heard, qsizetype from, const QString& role, const QString& name);

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QList<QJsonObject> m_heard;
};
