/*
 * Draws a frameless, modal message box as a card with a title bar, an icon, a text and one or two
 * buttons. The kind picks the colour and sign through lookOf and decides whether there is a cancel
 * button. The main button accepts, while the cancel and title-bar buttons reject, so the result of
 * exec() carries the answer to a question. As the window has no system frame, the mouse handlers
 * move it. niceMsg wraps the box for messages that need no answer.
 */
#include "ui/widgets/nicedialog.h"

#include "engine/base/globals.h"
#include "ui/widgets/appstyle.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The icon's background colour, as style sheet text, and the sign drawn on it.
struct KindLook
{
    QString color;
    QString glyph;
};

KindLook lookOf(NiceDialog::Kind kind)
{
    switch (kind) {
    case NiceDialog::Info:
        return {QStringLiteral("#2F6BD8"), QStringLiteral("i")};
    case NiceDialog::Success:
        return {QStringLiteral("#1E9E6A"), QStringLiteral("✓")};
    case NiceDialog::Warning:
        return {QStringLiteral("#E2960F"), QStringLiteral("!")};
    case NiceDialog::Error:
        return {QStringLiteral("#D64545"), QStringLiteral("×")};
    case NiceDialog::Question:
        // The theme's colour is asked for at each call, so a new dialog follows the theme in use.
        return {THEME(), QStringLiteral("?")};
    }
    // Reached just for a number outside the enum, which a cast from int can produce; it gets the
    // information sign in the theme's colour.
    return {THEME(), QStringLiteral("i")};
}

// The main button runs from the dark theme colour at the left to the light one at the right. Under
// the mouse it turns light all over.
QString mainButtonStyle()
{
    const QString dark = themeDark();
    const QString light = themeLight();
    return QStringLiteral("QPushButton{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 %2);"
                          "color:#FFFFFF;border:1px solid %1;border-radius:8px;padding:9px 22px;font-weight:bold;}"
                          "QPushButton:hover{background:%2;}")
        .arg(dark, light);
}

} // namespace

NiceDialog::NiceDialog(Kind kind, const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent), kind(kind)
{
    // Without the system frame and with a translucent background, only the card and its shadow are
    // seen. The title bar, the close button and the dragging therefore have to be made here.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setMinimumWidth(440);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    const KindLook look = lookOf(kind);

    auto *outer = new QVBoxLayout(this);
    // This margin is the see-through space around the card into which the shadow falls; without it
    // the window's edge would cut the shadow off.
    outer->setContentsMargins(18, 18, 18, 18);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("niceCard"));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(20, 35, 60, 70));
    card->setGraphicsEffect(shadow);
    auto *cardBox = new QVBoxLayout(card);
    cardBox->setContentsMargins(0, 0, 0, 0);
    cardBox->setSpacing(0);
    outer->addWidget(card);

    auto *head = new QFrame(card);
    head->setObjectName(QStringLiteral("niceHead"));
    head->setFixedHeight(52);
    auto *headBox = new QHBoxLayout(head);
    headBox->setContentsMargins(20, 0, 12, 0);
    headBox->setSpacing(6);
    auto *titleLabel = new QLabel(title, head);
    titleLabel->setObjectName(QStringLiteral("niceTitle"));
    // Plain text, like the message below, so that markup in a title is shown as typed.
    titleLabel->setTextFormat(Qt::PlainText);
    headBox->addWidget(titleLabel);
    headBox->addStretch();
    auto *closeButton = new QPushButton(QStringLiteral("×"), head);
    closeButton->setObjectName(QStringLiteral("niceClose"));
    closeButton->setFixedSize(30, 28);
    closeButton->setCursor(Qt::PointingHandCursor);
    // A title-bar button: not in the tab order and never the one Enter presses.
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    headBox->addWidget(closeButton);
    cardBox->addWidget(head);

    auto *body = new QWidget(card);
    auto *bodyBox = new QHBoxLayout(body);
    bodyBox->setContentsMargins(26, 24, 26, 10);
    bodyBox->setSpacing(18);
    auto *icon = new QLabel(look.glyph, body);
    icon->setObjectName(QStringLiteral("niceIcon"));
    icon->setFixedSize(52, 52);
    icon->setAlignment(Qt::AlignCenter);
    // The radius of 26 is half of the fixed size of 52, which makes the square label a circle;
    // change both together.
    icon->setStyleSheet(QStringLiteral("background:") + look.color +
                        QStringLiteral(";border-radius:26px;color:#FFFFFF;font-size:19pt;font-weight:bold;"));
    bodyBox->addWidget(icon, 0, Qt::AlignTop);
    auto *message = new QLabel(text, body);
    message->setObjectName(QStringLiteral("niceText"));
    // Messages carry names, values and paths the user gave; markup in them is shown, not run.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setMinimumHeight(56);
    // Lets the user select the message text to copy it. Dragging on the text therefore selects and
    // does not move the window.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bodyBox->addWidget(message, 1);
    cardBox->addWidget(body);

    auto *footer = new QWidget(card);
    auto *footBox = new QHBoxLayout(footer);
    footBox->setContentsMargins(20, 10, 22, 20);
    footBox->setSpacing(10);
    footBox->addStretch();
    // Other kinds have a single button. They can still be rejected with the title-bar button or
    // Esc, so their result says nothing about consent.
    if (kind == Question) {
        auto *cancel = new QPushButton(QStringLiteral("取  消"), footer);
        cancel->setMinimumWidth(96);
        cancel->setCursor(Qt::PointingHandCursor);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        footBox->addWidget(cancel);
    }
    auto *ok = new QPushButton(kind == Question ? QStringLiteral("确  定") : QStringLiteral("知道了"), footer);
    ok->setObjectName(QStringLiteral("primary"));
    ok->setDefault(true);
    ok->setMinimumWidth(112);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(mainButtonStyle());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    footBox->addWidget(ok);
    cardBox->addWidget(footer);
    // Otherwise "取  消", first in the tab order, would take the focus and with it the Enter key.
    ok->setFocus();

    setWindowTitle(title);
}

NiceDialog::~NiceDialog() = default;

// Remembers where in the window the left button went down. With the window at (300, 200) and a
// press at (350, 220) the offset is (50, 20).
void NiceDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

// Keeps the pressed point under the mouse: with an offset of (50, 20), a mouse at (400, 260) puts
// the window at (350, 240). The offset is null until the first left press, and then nothing moves.
void NiceDialog::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && !dragOffset.isNull())
        move(event->globalPosition().toPoint() - dragOffset);
    QDialog::mouseMoveEvent(event);
}

// Blocks until the box is closed and drops the result. A question needs a NiceDialog of its own,
// whose exec() is checked.
void niceMsg(NiceDialog::Kind kind, const QString &title, const QString &text, QWidget *parent)
{
    NiceDialog dialog(kind, title, text, parent);
    dialog.exec();
}
