#pragma once

#include <QString>

class QWidget;

// Asks for a password with masked input; *ok tells whether the user confirmed.
QString askPassword(QWidget *parent, const QString &title, const QString &label, bool *ok);
