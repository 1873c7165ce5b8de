#pragma once

// Registers the day panel's own painted items in the module "Ombrix.DaySummary".
void registerDaySummaryQmlTypes();
