#pragma once
// The bill's values: its lines and header as read, what a line operation is given, and the outcome of a bill
// operation.

#include <QList>
#include <QString>

#include <optional>

struct BillOutcome
{
    enum Kind
    {
        Done,    // committed and logged
        Refused, // the input or the bill's state said no; nothing changed
        Failed   // a statement failed; everything rolled back
    };
    Kind kind = Failed;
    QString text; // the refusal or failure, or what was done
    int id = 0;   // the bill or line written
    bool ok() const { return kind == Done; }
    static BillOutcome done(int id, const QString &text = QString());
    static BillOutcome refused(const QString &text);
    static BillOutcome failed(const QString &text);
};

enum class LineKind
{
    Service,
    Product,
    Fee
};
// "服务", "产品", "费用"; lineKindFromText gives Fee for anything else.
QString lineKindText(LineKind kind);
LineKind lineKindFromText(const QString &text);

// What the desk or the bill form asks for a line. A service or product names its catalogue row by id and takes
// its name (and, when no price is given, its price and duration) from it; a fee names its item.
struct LineInput
{
    LineKind kind = LineKind::Service;
    int serviceId = 0; // services row
    int productId = 0; // products row
    QString item;      // a fee's text; the catalogue's name otherwise
    QString tech;      // a service's technician, a product's seller (staff name) and id
    int techId = 0;
    QString clockType;           // "轮钟", "点钟" or "加钟" (a service; empty takes 轮钟)
    QString room;                // empty: the bill's room
    int minutes = 0;             // a service's minutes; 0 takes the catalogue's duration × qty
    double qty = 1;              // clocks of a service, quantity of a product or a fee
    std::optional<double> price; // none: the catalogue's price
    double discount = 0;
    QString discountReason; // required with a discount
    int clockId = 0;        // the line's clock record (clock_log)
    int splitFrom = 0;      // the line this one was split from (a change of technician)
    QString remark;
};

struct BillLine
{
    int id = 0;
    int billId = 0;
    LineKind kind = LineKind::Service;
    int serviceId = 0, productId = 0, techId = 0, clockId = 0, splitFrom = 0;
    QString item, tech, clockType, room, discountReason, state, remark;
    int minutes = 0;
    double qty = 0, price = 0, discount = 0, amount = 0;
    bool inForce() const; // state 有效 (not refunded or voided)
};

struct BillHeader
{
    int id = 0;
    QString no, date, member, phone, room, status, payType, operatorName, discountReason;
    int memberId = 0;
    double discount = 0;   // the bill discount
    double linesTotal = 0; // the lines in force
    double total = 0;      // linesTotal − discount: the header's `amount`
    double paid = 0;       // its cash-flow lines: income less what was given back
    double due() const;    // total − paid, never below 0
};

struct Bill
{
    BillHeader header;
    QList<BillLine> lines; // in id order
    bool isNull() const { return header.id == 0; }
};

// The header fields a new bill takes; its number comes from the orders' automatic code, its date is today.
struct OpenBillInput
{
    QString member; // the member's name as the bill shows it (empty for a walk-in: "散客")
    int memberId = 0;
    QString phone;
    QString room;
    QString operatorName; // empty: the logged-in user
    QString remark;
    QList<LineInput> lines; // at least one
};

// Amount of a line: qty × price − discount, rounded to cents.
double lineAmount(double qty, double price, double discount);
// A typed amount or quantity: digits with at most one point and two decimals, an optional minus; a comma or any
// other character is no number ("1,2" is not 12). False when the text is not a number.
bool parseAmountText(const QString &text, double *value);
// The refusal of a typed amount that holds digits but is no amount ("1,2" is no 12 and "1,200" no 1200), empty
// otherwise: text without a digit is no amount at all and is refused by each operation in its own words.
QString typedAmountRefusal(const QString &text);
