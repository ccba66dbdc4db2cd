#pragma once
// The plain pickers: a read-only list over a master-data table, chosen
// through the installed ListChooser, for every picker slot no window fills
// (goods, goods in stock with their sums, partners, code tables, warehouses,
// employees, colours with their stock, auxiliary items, account subjects)
// and the member card typed into an input box. The program installs them
// behind its picker windows; tests that drive the services headless install
// them with a scripted chooser.

namespace lc {

struct PickerWindows;

// Fills the empty slots of `windows` with the plain pickers; slots already
// taken stay. Safe to call more than once.
void installPlainPickers(PickerWindows& windows);

} // namespace lc
