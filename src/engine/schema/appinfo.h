#pragma once
// The application's names as the schema's `app` object and the shop's settings give them.

#include <QString>

// Custom title from the configuration, else the schema's name, else APP_NAME().
QString softwareTitle();
// The vendor line: the schema's app.vendor when it is text, else the build setting.
QString vendorName();
