#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away home for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point
// into a fresh temporary folder for the lifetime of the object, and are put
// back afterwards. OMBRIX_HOME is cleared so that the XDG folders apply.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return m_dir.path(); }
    QString dataHome() const;   // XDG_DATA_HOME
    QString configHome() const; // XDG_CONFIG_HOME
    QString applicationFolder() const; // dataHome()/Ombrix

    // Writes `bytes` to `path`, creating parent folders.
    static void writeFile(const QString& path, const QByteArray& bytes);
    // Permission bits of a file or folder (e.g. 0600), or -1 when missing.
    static int fileMode(const QString& path);

private:
    QTemporaryDir m_dir;
    QByteArray m_saved[4];
    bool m_had[4] = {};
};
