#pragma once
// What an engine operation did, for the window to word and show: done, refused with a reason (nothing
// changed) or failed with a reason (everything rolled back). The engine never shows it itself.

#include <QString>

struct Outcome
{
    enum Kind
    {
        Done,    // committed and logged
        Refused, // a guard said no; nothing changed
        Failed   // a statement failed; everything rolled back
    };
    Kind kind = Failed;
    // What the window shows; a refusal without a text was the user's own stop and shows nothing.
    QString title;
    QString text;
    // The logged-in account was disabled or deleted meanwhile: once told, the session ends.
    bool sessionGone = false;

    bool ok() const { return kind == Done; }
    static Outcome done(const QString &title = QString(), const QString &text = QString())
    {
        return {Done, title, text, false};
    }
    static Outcome refused(const QString &title, const QString &text) { return {Refused, title, text, false}; }
    static Outcome failed(const QString &title, const QString &text) { return {Failed, title, text, false}; }
};
