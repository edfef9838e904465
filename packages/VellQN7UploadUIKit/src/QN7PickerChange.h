#pragma once

class QComboBox;

// A settings picker's handler runs for a real change only: picking the row that shows already
// (or that the settings selected) changes nothing, so it writes, tells and logs nothing.
namespace QN7PickerChange {

// The row now shown was selected from the settings.
void shown(QComboBox *box);
// A pick of row `index`: true when it differs from the row shown before; it is then the one shown.
bool take(QComboBox *box, int index);

} // namespace QN7PickerChange
