#pragma once

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The length and height rules of the dialogs' text fields.
namespace TextFieldLimits {

// Keeps `field` at `limit` characters: what goes past it, typed or pasted, is cut off.
void limitLength(QPlainTextEdit *field, int limit);
// Grows `field` with its lines up to `maxLines`, then it scrolls.
void growWithLines(QPlainTextEdit *field, int maxLines);
// A right-aligned "<length>/<limit>" counter that follows `field`.
[[nodiscard]] QLabel *characterCounter(QLineEdit *field, int limit);
// Lets only the digits 0 to 9 into `field`: other characters typed or pasted are dropped.
void digitsOnly(QLineEdit *field);

} // namespace TextFieldLimits
