#pragma once

class QQmlEngine;
class QObject;

// Makes the shared view pieces available to an engine: the application's
// fonts, the module "Ombrix.Components" (the Theme and Motion singletons, the
// fill, favicon and scroll types and the shared QML components) and the
// "symbol" and "favicon" image providers, and the keyboard's behaviour in
// every window (KeyboardNavigation). Call once per engine, before loading QML.
void installOmbrixQml(QQmlEngine& engine);

// Fonts of the application (Figtree, Instrument Serif, Nunito); loaded once.
void loadOmbrixFonts();
