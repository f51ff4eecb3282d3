#pragma once
// Single-line inputs take no control characters.

#include <QString>

class QApplication;

// Takes control characters out of text; returns where a cursor at `cursor` is afterwards.
int dropControlCharacters(QString &text, int cursor);

// From now on every line edit of the application, also those inside editable combo boxes and the
// toolkit's own dialogs, drops control characters (C0 with tab and line breaks, DEL, C1) as they arrive:
// typed, pasted, dropped or composed. A NUL would otherwise cut an SQL statement short, and a line break
// has no place in a name or a title. Edits with a validator of their own are left to it.
void installTypedTextFilter(QApplication &app);
