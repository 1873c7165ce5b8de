#pragma once

// What the window's accessibility tree says of Qt Quick items, beyond what Qt
// Quick says itself:
// - an item that is hidden (it or an ancestor not visible) is not in the
//   tree: a screen reader does not walk through it, and Tab never reaches it;
// - a window that is not shown (a closed popover) has no items in the tree;
// - a disabled item reports itself disabled (not enabled, not sensitive);
// - an item behind a sheet that covers the window (a modal sheet, a modal
//   popup) is not showing: a screen reader reads the sheet, not the page
//   behind it.
// Hidden and disabled items change as their view does; the tree follows.
// One accessibility factory for the process, in front of Qt Quick's own;
// install() is called once per process.
namespace QuickAccessibility {

void install();

} // namespace QuickAccessibility
