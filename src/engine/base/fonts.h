#pragma once

// Registers font substitutions so that printed and PDF text uses a font whose text layer maps right.
void setupFonts();
