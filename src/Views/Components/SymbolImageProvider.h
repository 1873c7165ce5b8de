#pragma once

#include <QQuickImageProvider>

// Serves "image://symbol/<system symbol name>?color=<colour>" from the
// application's icon set, drawn at the requested size in that colour. A name
// missing from the symbol table draws nothing and logs a warning.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage render(const QString& symbolName, const QColor& color, const QSize& size);
};
