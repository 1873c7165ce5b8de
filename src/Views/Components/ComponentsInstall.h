#pragma once

class QQmlEngine;

// Readies an engine for the application's views: the engine compiles them
// into this build's disk cache, finds the views modules ("Ombrix.Components",
// "Ombrix.<Page>", which register their types themselves when first
// imported) among the resources, and has the application's fonts and the
// "symbol", "favicon" and "appicon" image providers, and the keyboard's
// behaviour in every window (KeyboardNavigation). Call once per engine,
// before loading QML.
void installOmbrixQml(QQmlEngine& engine);

// Fonts of the application (Figtree, Instrument Serif, Nunito); loaded once.
void loadOmbrixFonts();
