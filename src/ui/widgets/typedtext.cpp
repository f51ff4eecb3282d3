#include "ui/widgets/typedtext.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QValidator>

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// Every change of the text passes a line edit's validator before it lands (typing, paste, drop, input
// methods), and the validator may amend it; so the characters go before anyone sees them.
class ControlCharacterValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        pos = dropControlCharacters(input, pos);
        return Acceptable;
    }
};

// Line edits are fitted when they are first polished, which happens before they are shown. An edit with
// a validator of its own (numbers, spin boxes, dates) is left to it: those refuse control characters.
class TypedTextFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            auto *edit = qobject_cast<QLineEdit *>(watched);
            if (edit && !edit->validator())
                edit->setValidator(new ControlCharacterValidator(edit));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int dropControlCharacters(QString &text, int cursor)
{
    int moved = cursor;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isControl(text.at(i)))
            text[kept++] = text.at(i);
        else if (i < cursor)
            --moved;
    }
    text.truncate(kept);
    return moved;
}

void installTypedTextFilter(QApplication &app)
{
    if (app.property("_typedTextFilter").toBool())
        return;
    app.setProperty("_typedTextFilter", true);
    app.installEventFilter(new TypedTextFilter(&app));
}
