#pragma once
// The shop tab's settings written together with their log entry. Those that move money (the cashier's limit on a
// discount typed by hand, how long points stay valid, the drawer opening on a cash payment) are an administrator's:
// anyone else's save that changes one of them is refused whole.

#include "engine/base/outcome.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The keys of sys_config only an administrator changes.
QStringList moneySettingKeys();
// Writes `values` (key, value) with the log entry "修改门店设置", in one transaction; refused, nothing written, when
// the user is not an enabled administrator and a money setting would change from what is in force.
Outcome saveShopSettings(const QList<QPair<QString, QString>> &values);
