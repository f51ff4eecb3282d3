#pragma once
// Gives the engine the program's own dialogs for its messages, file choices and progress.

void installWindowPrompts();
// How long work runs before its progress dialog appears (500 ms); tests show it at once.
void setProgressDelay(int milliseconds);
