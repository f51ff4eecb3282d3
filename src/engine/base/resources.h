#pragma once
// The four blocks compiled into the program.

#include <QByteArray>

QByteArray schemaText();
QByteArray styleTemplate();
QByteArray demoScriptText();
QByteArray appIconPng();
