#pragma once

#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>

// Serves "image://symbol/<system symbol name>?color=<colour>" from the
// application's icon set, drawn at the requested size in that colour. A name
// missing from the symbol table draws nothing and logs a warning.
//
// A window shows the same few dozen symbols in many places and builds its
// pages anew; each drawing is kept (by name, colour and size) so that a
// symbol is read and drawn once, not for every image showing it.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage render(const QString& symbolName, const QColor& color, const QSize& size);
    // How many drawings were made (tests).
    int renderCount() const;

private:
    mutable QMutex m_mutex; // images of asynchronous items are asked for on loader threads
    QHash<QString, QImage> m_drawn;
    int m_renders = 0;
};
