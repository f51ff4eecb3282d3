/*
 * Gives seedDemoData() an empty body: calling it changes no data.
 */
#include "demodata.h"

void seedDemoData()
{
}
