/*
 * setupFonts() has an empty body, so calling it does nothing.
 */
#include "fonts.h"

void setupFonts()
{
}
