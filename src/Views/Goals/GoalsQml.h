#pragma once

// Registers the day goals' QML types ("Ombrix.Goals").
void registerGoalsQmlTypes();
