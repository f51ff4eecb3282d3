#pragma once
// The demo script: 20 plausible records for every module table of a schema, dated relative to the day
// the script runs. The output depends on the schema only, so the committed copy can be checked.

#include <QByteArray>
#include <QJsonObject>

constexpr int kDemoRowsPerModule = 20;

// A line feed, then one INSERT statement per line: 20 per module, modules in schema order.
QByteArray demoScript(const QJsonObject &schema);
