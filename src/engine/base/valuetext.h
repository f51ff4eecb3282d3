#pragma once
// How typed and stored texts read as numbers, dates and times.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// C notation: optional sign, digits with one decimal point, optional exponent.
bool isNumberText(const QString &text);

// What a money or num editor takes and its form saves: standard notation, at most two decimals,
// from -1,000,000,000,000 to 1,000,000,000,000.
bool isNumberInput(const QString &text);
// A beginning that typing can still complete to such a number ("", "-", "12.").
bool isNumberInputStart(const QString &text);

// Stored dates and times in the usual forms: "yyyy-MM-dd", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"; times
// "HH:mm", "H:mm", with or without seconds; a date-time is a date, a blank or "T", and a time.
// Invalid values when the text is none of them.
QDate readDate(const QString &text);
QTime readTime(const QString &text);
QDateTime readDateTime(const QString &text);
