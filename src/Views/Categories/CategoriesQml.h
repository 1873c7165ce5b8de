#pragma once

// Registers the category set-up's QML types ("Ombrix.Categories").
void registerCategoriesQmlTypes();
