#pragma once

// Registers the inspector's and the players' QML types ("Ombrix.Inspector").
void registerInspectorQmlTypes();
