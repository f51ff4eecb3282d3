#pragma once
// Gives the engine the program's own dialogs for its messages and file choices.

void installWindowPrompts();
