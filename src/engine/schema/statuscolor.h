#pragma once

#include <QString>

// "#16A34A", "#94A3B8", "#F59E0B", "#DC2626" for known status words, else empty.
QString statusColor(const QString &text);
