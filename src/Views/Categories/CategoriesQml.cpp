#include "Views/Categories/CategoriesQml.h"

#include "Views/Categories/CategoryOrganizerModel.h"
#include "Views/Categories/ColorPickerModel.h"

#include <QQmlEngine>

void registerCategoriesQmlTypes()
{
    const char* const module = "Ombrix.Categories";
    qmlRegisterType<ColorPickerModel>(module, 1, 0, "ColorPickerModel");
    qmlRegisterUncreatableType<CategoryOrganizerModel>(module, 1, 0, "CategoryOrganizerModel",
                                                       QStringLiteral("The main view makes the organiser's model."));
}
