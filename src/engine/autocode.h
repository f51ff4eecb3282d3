#pragma once

#include <QJsonObject>
#include <QString>

// The next free code of the field's "auto" pattern, such as "YG{YYYYMMDD}{N4}".
QString autoCode(const QJsonObject &module, const QJsonObject &field);
