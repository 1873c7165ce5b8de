#pragma once

#include <QString>

// What the window's accessibility tree says of Qt Quick items, beyond what Qt
// Quick says itself:
// - an item that is hidden (it or an ancestor not visible) is not in the
//   tree: a screen reader does not walk through it, and Tab never reaches it;
// - a window that is not shown (a closed popover) has no items in the tree;
// - a disabled item reports itself disabled (not enabled, not sensitive);
// - an item behind a sheet that covers the window (a modal sheet, a modal
//   popup) is not showing: a screen reader reads the sheet, not the page
//   behind it.
// - a password field is named by its `accessibleName` property (Qt Quick's
//   text field drops its Accessible.name while it hides what is typed);
// - a menu bar's item is named without its mnemonic marker ("&Ombrix" reads
//   "Ombrix").
// Hidden and disabled items change as their view does; the tree follows.
// One accessibility factory for the process, in front of Qt Quick's own;
// install() is called once per process.
namespace QuickAccessibility {

void install();

// A menu title as a person reads it: each "&" that marks the next character
// as the mnemonic left out, and "&&" read as one "&".
QString withoutMnemonics(const QString& title);

} // namespace QuickAccessibility
