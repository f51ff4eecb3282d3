#pragma once
// The warning that the computer's clock is earlier than the newest money row, shown in the money dialogs.

class QLabel;
class QWidget;

// A red, wrapped label (object name "clockWarning") with the engine's warning; null when the clock looks right.
QLabel *clockWarningLabel(QWidget *parent);
