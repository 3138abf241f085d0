#pragma once

#include <QString>

class QWidget;
class QHBoxLayout;

// Pieces both wallet sheets are made of.
namespace VekoSheetParts {

// The title and a close button that closes the sheet holding `sheet`.
[[nodiscard]] QHBoxLayout *header(const QString &title, QWidget *sheet, bool dark);
// `body` in a frameless scroll area that scrolls only up and down and lets the sheet's background
// show through both, so a short window keeps every row reachable.
[[nodiscard]] QWidget *scrolling(QWidget *body);
// Shows `content` as a bottom sheet over the window of `context`, starting at `fraction` of its
// height and dragged between 0.5 and 0.95; returns the sheet's frame.
QWidget *open(QWidget *context, QWidget *content, double fraction, bool dark);
// Closes the sheet holding `content`, when it is still open.
void close(QWidget *content);
// Whether `content` is still in an open sheet.
[[nodiscard]] bool isOpen(const QWidget *content);

// The toast text for an operation that needs the terms first.
inline const QString kAcceptTermsFirst = QStringLiteral("Please accept the Veko Wallet terms first");

} // namespace VekoSheetParts
