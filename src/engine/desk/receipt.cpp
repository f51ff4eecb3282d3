#include "engine/desk/receipt.h"

#include "engine/bill/bill.h"

#include "engine/base/config.h"
#include "engine/base/globals.h"
#include "engine/base/sql.h"
#include "engine/base/transaction.h"
#include "engine/bill/billstore.h"
#include "engine/bill/points.h"
#include "engine/schema/autocode.h"
#include "engine/schema/modules.h"
#include "engine/schema/records.h"
#include "engine/schema/schemareader.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cmath>

namespace {

// Thermal heads print 48 mm of a 58 mm roll and 72 mm of an 80 mm roll.
double printableMm(int paperMm)
{
    if (paperMm == 58)
        return 48.0;
    if (paperMm == 80)
        return 72.0;
    return qMax(20.0, paperMm - 8.0);
}

const double kTopMm = 4.0;
const double kBottomMm = 8.0;
// A 12 x 24 dot head: a line is a little over two half-width cells high.
const double kLineCells = 2.3;

double cellMm(int paperMm)
{
    return printableMm(paperMm) / receiptColumns(paperMm);
}

bool isZeroWidth(char32_t c)
{
    if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF)
        return true;
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing;
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

int charColumns(char32_t c)
{
    if (isZeroWidth(c))
        return 0;
    if (c < 0xA1)
        return 1;
    // East Asian wide and full-width ranges.
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) || (c >= 0xFE30 && c <= 0xFE6F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F000 && c <= 0x1FAFF) ||
        (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    // Ambiguous width: Chinese fonts draw these wide (× · — “ ” … ① ■ →), so they are counted so.
    if (c == 0xA7 || c == 0xA8 || c == 0xB0 || c == 0xB1 || c == 0xB7 || c == 0xD7 || c == 0xF7 ||
        (c >= 0x2010 && c <= 0x203B) || (c >= 0x2100 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F))
        return 2;
    return 1;
}

// Code points of text, without control characters; tabs become blanks and line ends stay.
QList<char32_t> cleanPoints(const QString &text)
{
    QList<char32_t> points;
    for (char32_t c : text.toUcs4()) {
        if (c == U'\t')
            c = U' ';
        if (c != U'\n' && isControl(c))
            continue;
        points.append(c);
    }
    return points;
}

QString fromPoints(const QList<char32_t> &points)
{
    QString text;
    for (char32_t c : points)
        text += QString::fromUcs4(&c, 1);
    return text;
}

QString rightTrimmed(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.left(end);
}

QString spaces(int n)
{
    return QString(qMax(0, n), QLatin1Char(' '));
}

QString plainNumber(double x)
{
    return QString::number(x, 'g', 10);
}

// The modules the receipt reads, as its module's `receipt` names them.
ReceiptDef receiptModules()
{
    const ModuleDef *module = schemaDef().receiptModule();
    return module
               ? *module->receipt
               : ReceiptDef{QStringLiteral("customers"), QStringLiteral("fx_times_card"), QStringLiteral("print_tpl"),
                            QStringLiteral("fx_balance_log"), QStringLiteral("fx_print_job")};
}

QString cashflowModuleId()
{
    const ModuleDef *module = schemaDef().settleModule();
    return module ? module->settle->cashflow : QStringLiteral("cashflow");
}

QJsonObject jobsModule()
{
    return findModule(receiptModules().jobs);
}

// Text of a row's column as the list shows it: numbers without a trailing ".0".
QString cell(const QJsonObject &row, const QString &key);
double number(const QJsonObject &row, const QString &key);

// What the card's stored-value ledger moved after the order was paid (its last income line), so that a
// reprint shows the balance after this order rather than today's. 0 when the order has no income line or
// the schema has no ledger.
double laterBalanceChanges(const QJsonObject &member, int orderId, const QString &orderNo)
{
    const QJsonObject ledger = findModule(receiptModules().ledger);
    const QJsonObject cashflow = findModule(cashflowModuleId());
    const QString card = cell(member, QStringLiteral("card_no"));
    if (ledger.isEmpty() || cashflow.isEmpty() || card.isEmpty() || !hasField(ledger, QStringLiteral("member")) ||
        !hasField(ledger, QStringLiteral("amount")) ||
        (!hasField(cashflow, QStringLiteral("order_id")) &&
         (orderNo.isEmpty() || !hasField(cashflow, QStringLiteral("related")))))
        return 0;
    // The order's lines and the member's ledger rows carry their ids where the schema links them.
    const QString ofOrder = hasField(cashflow, QStringLiteral("order_id"))
                                ? QStringLiteral("f_order_id=%1").arg(orderId)
                                : QStringLiteral("f_related=%1").arg(q(orderNo));
    const QString paid = scalar(
        QStringLiteral("SELECT MAX(sys_ctime) FROM %1 WHERE %2 AND f_type='收入'").arg(tableName(cashflow), ofOrder));
    if (paid.isEmpty())
        return 0;
    if (hasField(ledger, QStringLiteral("member_id")))
        return toNum(
            scalar(QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM %1 WHERE f_member_id=%2 AND sys_ctime>%3")
                       .arg(tableName(ledger))
                       .arg(static_cast<qint64>(numberValue(member.value(QStringLiteral("id")))))
                       .arg(q(paid))));
    // The ledger names the card as "name / card number".
    return toNum(
        scalar(QStringLiteral("SELECT IFNULL(SUM(f_amount),0) FROM %1 WHERE f_member IN (%2,%3) AND sys_ctime>%4")
                   .arg(tableName(ledger), q(card),
                        q(cell(member, QStringLiteral("name")) + QStringLiteral(" / ") + card), q(paid))));
}

QString cell(const QJsonObject &row, const QString &key)
{
    const QJsonValue v = row.value(QStringLiteral("f_") + key);
    if (v.isDouble())
        return plainNumber(v.toDouble());
    return S(v).trimmed();
}

double number(const QJsonObject &row, const QString &key)
{
    return numberValue(row.value(QStringLiteral("f_") + key));
}

// "label：value", continuation lines indented under the value where there is room.
QStringList labelled(const QString &label, const QString &value, int columns)
{
    const QString head = label + QStringLiteral("：");
    const int indent = textColumns(head);
    if (indent > columns / 2)
        return wrapColumns(head + value, columns);
    QStringList lines;
    const QStringList parts = wrapColumns(value, columns - indent);
    for (int i = 0; i < parts.size(); ++i)
        lines.append((i == 0 ? head : spaces(indent)) + parts.at(i));
    if (lines.isEmpty())
        lines.append(head);
    return lines;
}

// Label on the left, value right-aligned; each on its own lines when they do not fit together.
QStringList spread(const QString &label, const QString &value, int columns)
{
    const int lw = textColumns(label);
    const int vw = textColumns(value);
    if (lw + 1 + vw <= columns)
        return {label + spaces(columns - lw - vw) + value};
    QStringList lines = wrapColumns(label, columns);
    for (const QString &part : wrapColumns(value, columns))
        lines.append(spaces(columns - textColumns(part)) + part);
    return lines;
}

QStringList centred(const QString &text, int columns)
{
    QStringList lines;
    for (const QString &part : wrapColumns(text, columns))
        lines.append(spaces((columns - textColumns(part)) / 2) + part);
    return lines;
}

} // namespace

int receiptColumns(int paperMm)
{
    return paperMm == 58 ? 32 : 48;
}

int textColumns(const QString &text)
{
    int n = 0;
    for (char32_t c : cleanPoints(text))
        n += c == U'\n' ? 0 : charColumns(c);
    return n;
}

QStringList wrapColumns(const QString &text, int columns)
{
    columns = qMax(2, columns);
    QStringList result;
    const QList<char32_t> points = cleanPoints(text);
    if (points.isEmpty())
        return result;

    QString line;
    int width = 0;
    auto flush = [&] {
        result.append(rightTrimmed(line));
        line.clear();
        width = 0;
    };
    // A token is a blank, a run of narrow characters (a word) or one wide character.
    qsizetype i = 0;
    while (i < points.size()) {
        const char32_t c = points.at(i);
        if (c == U'\n') {
            flush();
            ++i;
            continue;
        }
        QList<char32_t> token{c};
        const int cw = charColumns(c);
        ++i;
        if (c != U' ' && cw == 1) {
            while (i < points.size() && points.at(i) != U' ' && points.at(i) != U'\n' && charColumns(points.at(i)) <= 1)
                token.append(points.at(i++));
        }
        // Combining marks stay with the character before them.
        while (i < points.size() && charColumns(points.at(i)) == 0 && points.at(i) != U'\n')
            token.append(points.at(i++));
        int tw = 0;
        for (char32_t t : token)
            tw += charColumns(t);

        if (c == U' ') {
            if (width + tw <= columns) {
                if (width > 0) {
                    line += QLatin1Char(' ');
                    width += 1;
                }
            } else {
                flush();
            }
            continue;
        }
        if (width + tw <= columns) {
            line += fromPoints(token);
            width += tw;
            continue;
        }
        if (width > 0 && tw <= columns) {
            flush();
            line = fromPoints(token);
            width = tw;
            continue;
        }
        // A word longer than the line is broken where the line ends.
        for (char32_t t : token) {
            const int w = charColumns(t);
            if (width + w > columns)
                flush();
            line += QString::fromUcs4(&t, 1);
            width += w;
        }
    }
    if (!line.isEmpty() || result.isEmpty())
        flush();
    return result;
}

QList<ReceiptLine> layoutReceipt(const Receipt &receipt, int columns)
{
    columns = qMax(16, columns);
    QList<ReceiptLine> lines;
    auto add = [&lines](const QStringList &texts, bool bold = false) {
        for (const QString &t : texts)
            lines.append({t, bold});
    };
    const QString rule(columns, QLatin1Char('-'));

    if (!receipt.title.trimmed().isEmpty())
        add(centred(receipt.title.trimmed(), columns), true);
    for (const QString &h : receipt.heading) {
        if (!h.trimmed().isEmpty())
            add(centred(h.trimmed(), columns));
    }
    if (!receipt.info.isEmpty()) {
        add({rule});
        for (const auto &pair : receipt.info) {
            if (!pair.second.trimmed().isEmpty())
                add(labelled(pair.first, pair.second.trimmed(), columns));
        }
    }
    if (!receipt.items.isEmpty()) {
        add({rule});
        for (const ReceiptItem &item : receipt.items) {
            const int aw = textColumns(item.amount);
            QStringList names = wrapColumns(item.name, columns);
            // A line without details (a discount, say) has its amount beside its name when it fits.
            if (item.detail.trimmed().isEmpty() && aw > 0 && !names.isEmpty() &&
                textColumns(names.last()) + 1 + aw <= columns) {
                names.last() += spaces(columns - textColumns(names.last()) - aw) + item.amount;
                add(names);
                continue;
            }
            add(names);
            // Details are indented by two; the amount goes at the right of their last line or below it.
            QStringList details;
            for (const QString &d : wrapColumns(item.detail, columns - 2))
                details.append(QStringLiteral("  ") + d);
            if (!item.amount.isEmpty()) {
                if (!details.isEmpty() && textColumns(details.last()) + 1 + aw <= columns)
                    details.last() += spaces(columns - textColumns(details.last()) - aw) + item.amount;
                else
                    details.append(spread(QString(), item.amount, columns));
            }
            add(details);
        }
    }
    if (!receipt.totals.isEmpty()) {
        add({rule});
        bool first = true;
        for (const auto &pair : receipt.totals) {
            if (pair.second.trimmed().isEmpty())
                continue;
            add(spread(pair.first, pair.second.trimmed(), columns), first);
            first = false;
        }
    }
    if (!receipt.footer.isEmpty()) {
        add({rule});
        for (const QString &f : receipt.footer) {
            if (!f.trimmed().isEmpty())
                add(centred(f.trimmed(), columns));
        }
    }
    return lines;
}

QSizeF receiptPageSizeMm(int lineCount, int paperMm)
{
    const double lineMm = kLineCells * cellMm(paperMm);
    return QSizeF(paperMm, kTopMm + qMax(1, lineCount) * lineMm + kBottomMm);
}

namespace {

// A monospaced face for Latin text, sized so that a '0' fills one cell; Chinese falls back to the printing font.
QFont gridFont(double cell, QPaintDevice *device)
{
    QFont base;
    base.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"), QStringLiteral("NSimSun"),
                      QStringLiteral("Microsoft YaHei")});
    base.setPixelSize(100);
    const double advance = QFontMetricsF(base, device).horizontalAdvance(QLatin1Char('0'));
    base.setPixelSize(qMax(1, int(std::floor(100.0 * cell / (advance > 0 ? advance : 60.0)))));
    return base;
}

// One line on the column grid: its top at `top`, its first column at `left`, cells `cell` wide.
void paintGridLine(QPainter &painter, const ReceiptLine &line, const QFont &base, double left, double top, double cell,
                   double lineHeight)
{
    QFont font = base;
    font.setBold(line.bold);
    const QFontMetricsF metrics(font, painter.device());
    const double baseline = top + (lineHeight + metrics.ascent() - metrics.descent()) / 2;
    const QList<char32_t> points = cleanPoints(line.text);
    int column = 0;
    qsizetype k = 0;
    while (k < points.size()) {
        const int cls = points.at(k) == U' ' ? 0 : charColumns(points.at(k));
        QList<char32_t> run;
        int runColumns = 0;
        while (k < points.size()) {
            const char32_t c = points.at(k);
            const int w = charColumns(c);
            const int ccls = c == U' ' ? 0 : w;
            if (w != 0 && ccls != cls)
                break;
            run.append(c);
            runColumns += w;
            ++k;
        }
        if (cls != 0 && !run.isEmpty()) {
            const QString text = fromPoints(run);
            const double allotted = runColumns * cell;
            const double natural = metrics.horizontalAdvance(text);
            const double x = left + column * cell;
            // Each run fills exactly its columns, so the next one starts on the grid: Latin in the
            // monospaced face needs no change, Chinese is widened a little, as on a thermal head.
            const double factor = natural > 0 ? allotted / natural : 1.0;
            painter.save();
            painter.setFont(font);
            if (factor <= 1.3) {
                painter.translate(x, baseline);
                painter.scale(factor, 1.0);
                painter.drawText(QPointF(0, 0), text);
            } else {
                painter.drawText(QPointF(x + (allotted - natural) / 2, baseline), text);
            }
            painter.restore();
        }
        column += runColumns;
    }
}

const double kSheetMarginMm = 15.0;

} // namespace

void paintReceipt(const QList<ReceiptLine> &lines, int paperMm, QPagedPaintDevice *device)
{
    QPainter painter(device);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double dpmm = device->logicalDpiX() / 25.4;
    const double cell = cellMm(paperMm) * dpmm;
    const double left = (paperMm - printableMm(paperMm)) / 2.0 * dpmm;
    const double lineHeight = kLineCells * cellMm(paperMm) * dpmm;
    const QFont base = gridFont(cell, device);
    for (int i = 0; i < lines.size(); ++i)
        paintGridLine(painter, lines.at(i), base, left, kTopMm * dpmm + i * lineHeight, cell, lineHeight);
}

int sheetA4Columns()
{
    return 96;
}

void paintSheetA4(const QList<ReceiptLine> &lines, QPagedPaintDevice *device)
{
    QPainter painter(device);
    if (!painter.isActive())
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double dpmm = device->logicalDpiX() / 25.4;
    const QSizeF page = device->pageLayout().fullRectPoints().size() * (25.4 / 72.0);
    const double cellMmA4 = (page.width() - 2 * kSheetMarginMm) / sheetA4Columns();
    const double cell = cellMmA4 * dpmm;
    const double lineHeight = kLineCells * cellMmA4 * dpmm;
    const int perPage = qMax(1, int(std::floor((page.height() - 2 * kSheetMarginMm) / (kLineCells * cellMmA4))));
    const QFont base = gridFont(cell, device);
    // The full page is the painter's: the margins are drawn, not the printer's.
    const QPointF origin = device->pageLayout().paintRectPixels(device->logicalDpiX()).topLeft();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % perPage == 0)
            device->newPage();
        const double top = kSheetMarginMm * dpmm + (i % perPage) * lineHeight - origin.y();
        paintGridLine(painter, lines.at(i), base, kSheetMarginMm * dpmm - origin.x(), top, cell, lineHeight);
    }
}

bool writeSheetA4Pdf(const QString &path, const QList<ReceiptLine> &lines)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    {
        QPdfWriter writer(path);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setCreator(QStringLiteral("velmar"));
        paintSheetA4(lines, &writer);
    }
    return QFileInfo(path).size() > 0;
}

bool writeReceiptPdf(const QString &path, const QList<ReceiptLine> &lines, int paperMm)
{
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
    }
    {
        QPdfWriter writer(path);
        writer.setResolution(600);
        writer.setPageSize(QPageSize(receiptPageSizeMm(int(lines.size()), paperMm), QPageSize::Millimeter,
                                     QStringLiteral("%1mm").arg(paperMm), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setCreator(QStringLiteral("velmar"));
        paintReceipt(lines, paperMm, &writer);
    }
    return QFileInfo(path).size() > 0;
}

int receiptPaperMm()
{
    const QJsonObject templates = findModule(receiptModules().templates);
    if (templates.isEmpty() || !hasField(templates, QStringLiteral("paper")) ||
        !hasField(templates, QStringLiteral("ttype")) || !hasField(templates, QStringLiteral("status")))
        return 80;
    const QString paper = scalar(QStringLiteral("SELECT f_paper FROM %1 WHERE f_ttype='小票' AND f_status='启用' "
                                                "ORDER BY sys_utime DESC, id DESC LIMIT 1")
                                     .arg(tableName(templates)));
    return paper.trimmed().startsWith(QStringLiteral("58")) ? 58 : 80;
}

QList<QPair<QString, double>> orderTakings(int orderId)
{
    QList<QPair<QString, double>> takings;
    const QJsonObject cashflow = findModule(cashflowModuleId());
    if (orderId <= 0 || cashflow.isEmpty() || !hasField(cashflow, QStringLiteral("type")))
        return takings;
    // By the line's link to its order; a schema without the link names the order by its number.
    QString ofOrder;
    if (hasField(cashflow, QStringLiteral("order_id"))) {
        ofOrder = QStringLiteral("f_order_id=%1").arg(orderId);
    } else {
        const QString orderNo = cell(loadRecord(receiptModule(), orderId), QStringLiteral("no"));
        if (orderNo.isEmpty() || !hasField(cashflow, QStringLiteral("related")))
            return takings;
        ofOrder = QStringLiteral("f_related=%1").arg(q(orderNo));
    }
    for (const QJsonObject &line :
         queryRows(QStringLiteral("SELECT f_pay_type, f_amount FROM %1 WHERE %2 AND f_type='收入' ORDER BY id")
                       .arg(tableName(cashflow), ofOrder)))
        takings.append({cell(line, QStringLiteral("pay_type")), number(line, QStringLiteral("amount"))});
    return takings;
}

// What went back on a bill still standing (a refund of chosen lines), per give-back line; none once the bill is
// refunded or voided whole, where its status says so.
static QList<QPair<QString, double>> orderGiveBacks(int orderId, const QString &status)
{
    QList<QPair<QString, double>> backs;
    const QJsonObject cashflow = findModule(cashflowModuleId());
    if (orderId <= 0 || status == QStringLiteral("已作废") || status == QStringLiteral("已退款") ||
        !hasField(cashflow, QStringLiteral("order_id")) || !hasField(cashflow, QStringLiteral("type")))
        return backs;
    for (const QJsonObject &line : queryRows(
             QStringLiteral("SELECT f_pay_type, f_amount FROM %1 WHERE f_order_id=%2 AND f_type='支出' ORDER BY id")
                 .arg(tableName(cashflow))
                 .arg(orderId)))
        backs.append({cell(line, QStringLiteral("pay_type")), number(line, QStringLiteral("amount"))});
    return backs;
}

// The cash of the last cash payment, or the whole amount when none was taken in cash.
static double cashDueOf(const QList<QPair<QString, double>> &takings, double amount)
{
    for (auto it = takings.crbegin(); it != takings.crend(); ++it) {
        if (it->first == QStringLiteral("现金"))
            return it->second;
    }
    return amount;
}

double cashDue(const QJsonObject &module, int id)
{
    const QJsonObject row = loadRecord(module, id);
    return cashDueOf(orderTakings(id), number(row, QStringLiteral("amount")));
}

void setShopHeading(Receipt &r, const QString &kind, bool reprint)
{
    r.title = cfg(QStringLiteral("shop_name"));
    r.heading.append(cfg(QStringLiteral("shop_addr")));
    const QString tel = cfg(QStringLiteral("shop_tel")).trimmed();
    if (!tel.isEmpty())
        r.heading.append(QStringLiteral("电话：") + tel);
    r.heading.append(reprint ? kind + QStringLiteral("（补打）") : kind);
}

void setReceiptFooter(Receipt &r)
{
    r.footer.append(cfg(QStringLiteral("receipt_footer")));
    r.footer.append(QStringLiteral("打印时间 ") + nowStr());
}

// The member card an order shows, with its balance as it stood after the order.
struct OrderCard
{
    QString cardNo;
    QString balance;
    qint64 owner = 0;
};

// The member's card: by card number, else by phone (with the name when two share the phone), else by
// a name that only one member bears; a namesake's card and balance must never show.
static OrderCard orderCard(const QJsonObject &row, int id, const QString &no)
{
    OrderCard card;
    const QString member = cell(row, QStringLiteral("member"));
    const QString phone = cell(row, QStringLiteral("phone"));
    const QJsonObject members = findModule(receiptModules().members);
    if (members.isEmpty() || !hasField(members, QStringLiteral("card_no")) || (member.isEmpty() && phone.isEmpty()))
        return card;
    const bool byPhone = !phone.isEmpty() && hasField(members, QStringLiteral("phone"));
    const bool byName = !member.isEmpty() && hasField(members, QStringLiteral("name"));
    QList<QStringList> tries; // each: the condition, and whether it must find exactly one member
    // The member the order was written or paid for comes first: the link names exactly one.
    const qint64 memberId = static_cast<qint64>(number(row, QStringLiteral("member_id")));
    if (memberId > 0)
        tries.append({QStringLiteral("id=%1").arg(memberId), QString()});
    if (!member.isEmpty())
        tries.append({QStringLiteral("f_card_no=%1").arg(q(member)), QString()});
    if (byPhone && byName)
        tries.append({QStringLiteral("f_phone=%1 AND f_name=%2").arg(q(phone), q(member)), QString()});
    if (byPhone)
        tries.append({QStringLiteral("f_phone=%1").arg(q(phone)), QStringLiteral("one")});
    if (byName)
        tries.append({QStringLiteral("f_name=%1").arg(q(member)), QStringLiteral("one")});
    QList<QJsonObject> found;
    for (const QStringList &test : std::as_const(tries)) {
        found = queryRows(
            QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY id LIMIT 2").arg(tableName(members), test.first()));
        if (found.size() > 1 && !test.last().isEmpty())
            found.clear();
        if (!found.isEmpty())
            break;
    }
    if (found.isEmpty())
        return card;
    card.cardNo = cell(found.first(), QStringLiteral("card_no"));
    card.owner = static_cast<qint64>(numberValue(found.first().value(QStringLiteral("id"))));
    if (hasField(members, QStringLiteral("balance")))
        card.balance =
            yuanText(number(found.first(), QStringLiteral("balance")) - laterBalanceChanges(found.first(), id, no));
    return card;
}

// The order's one line: its service, technician and count; lineTotal is the price times the count (the
// amount when the order has no price).
static ReceiptItem orderItem(const QJsonObject &row, double &lineTotal)
{
    const double amount = number(row, QStringLiteral("amount"));
    const double price = number(row, QStringLiteral("price"));
    const double hours = number(row, QStringLiteral("hours"));
    const double qty = number(row, QStringLiteral("qty"));
    ReceiptItem item;
    item.name = cell(row, QStringLiteral("service"));
    if (item.name.isEmpty())
        item.name = QStringLiteral("消费");
    QStringList detail;
    const QString tech = cell(row, QStringLiteral("tech"));
    if (!tech.isEmpty())
        detail.append(QStringLiteral("技师 ") + tech);
    // The count shown is the one that makes the order's amount (quantity or clocks); failing both, the
    // quantity, as the form computes the amount from it, else the clocks.
    const auto makes = [&](double count) { return count > 0 && std::fabs(price * count - amount) < 0.005; };
    const bool byClocks = !makes(qty) && (makes(hours) || (qty <= 0 && hours > 0));
    const double clocks = byClocks ? hours : (qty > 0 ? qty : 1);
    lineTotal = amount;
    if (price > 0) {
        detail.append((byClocks ? plainNumber(hours) + QStringLiteral("钟") : plainNumber(clocks)) +
                      QStringLiteral(" × ") + yuanText(price));
        lineTotal = price * clocks;
    }
    item.amount = yuanText(lineTotal);
    item.detail = detail.join(QStringLiteral("  "));
    return item;
}

// The room board's clocks that served the order, while they add up to its amount (an order changed by
// hand afterwards keeps its own line); none when the schema has no clocks.
static QList<QJsonObject> servingClocks(int id, const QString &no, double amount)
{
    const QJsonObject clockModule = findModule(schemaDef().roomBoard.clocks);
    if (clockModule.isEmpty() || no.isEmpty() || !hasField(clockModule, QStringLiteral("order_no")) ||
        !hasField(clockModule, QStringLiteral("tech")) || !hasField(clockModule, QStringLiteral("amount")))
        return {};
    QString live = hasField(clockModule, QStringLiteral("state")) ? QStringLiteral(" AND IFNULL(f_state,'')<>'已作废'")
                                                                  : QString();
    // A clock that served nothing and costs nothing (an added clock ended before it began) is no line.
    if (hasField(clockModule, QStringLiteral("minutes")))
        live += QStringLiteral(" AND (IFNULL(f_minutes,0)>0 OR IFNULL(f_amount,0)<>0)");
    // The order's clocks by its id; by its number only those without one.
    const QString ofOrder =
        hasField(clockModule, QStringLiteral("order_id"))
            ? QStringLiteral("(f_order_id=%1 OR (IFNULL(f_order_id,0)=0 AND f_order_no=%2))").arg(id).arg(q(no))
            : QStringLiteral("f_order_no=%1").arg(q(no));
    const QList<QJsonObject> served =
        queryRows(QStringLiteral("SELECT * FROM %1 WHERE %2%3 ORDER BY id").arg(tableName(clockModule), ofOrder, live));
    double servedTotal = 0;
    for (const QJsonObject &clock : served)
        servedTotal += number(clock, QStringLiteral("amount"));
    return !served.isEmpty() && std::fabs(servedTotal - amount) < 0.005 ? served : QList<QJsonObject>();
}

// One line per clock (technician, type, minutes) under the order's service name.
static ReceiptItem clockItem(const QJsonObject &clock, const QString &service)
{
    ReceiptItem line;
    const QString type = cell(clock, QStringLiteral("clock_type"));
    line.name = service + (type.isEmpty() ? QString() : QStringLiteral("（") + type + QStringLiteral("）"));
    QStringList parts;
    if (!cell(clock, QStringLiteral("tech")).isEmpty())
        parts.append(QStringLiteral("技师 ") + cell(clock, QStringLiteral("tech")));
    if (number(clock, QStringLiteral("minutes")) > 0)
        parts.append(plainNumber(number(clock, QStringLiteral("minutes"))) + QStringLiteral("分钟"));
    line.detail = parts.join(QStringLiteral("  "));
    line.amount = yuanText(number(clock, QStringLiteral("amount")));
    return line;
}

// Each line of a bill of several lines (or with a bill discount): a service with its technician, clock type and
// clocks, a product with its quantity, a fee; each line's discount, the bill's discount. False when the bill is
// the one line of an order, which reads as before.
static bool addBillLines(Receipt &r, int id)
{
    if (!billsEnabled())
        return false;
    const Bill bill = loadBill(id);
    // A line the bill dropped before it was served (a 加钟 taken back or never begun) was never charged.
    QList<BillLine> shown;
    for (const BillLine &l : bill.lines) {
        if (l.state != QStringLiteral("已作废") || bill.header.status == QStringLiteral("已作废"))
            shown << l;
    }
    if (bill.isNull() || (shown.size() < 2 && bill.header.discount <= 0))
        return false;
    for (const BillLine &l : shown) {
        ReceiptItem item;
        item.name = l.item;
        if (l.kind == LineKind::Service && !l.clockType.isEmpty())
            item.name += QStringLiteral("（") + l.clockType + QStringLiteral("）");
        if (!l.inForce())
            item.name += QStringLiteral(" ") + l.state;
        QStringList detail;
        if (!l.tech.isEmpty())
            detail << QStringLiteral("技师 ") + l.tech;
        detail << plainNumber(l.qty) + (l.kind == LineKind::Service ? QStringLiteral("钟") : QString()) +
                      QStringLiteral(" × ") + yuanText(l.price);
        if (l.discount > 0)
            detail << QStringLiteral("优惠 ") + yuanText(l.discount) +
                          (l.discountReason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(l.discountReason));
        item.detail = detail.join(QStringLiteral("  "));
        item.amount = yuanText(l.amount);
        r.items.append(item);
    }
    if (bill.header.discount > 0)
        r.items.append({QStringLiteral("整单优惠"), bill.header.discountReason,
                        QStringLiteral("-") + yuanText(bill.header.discount)});
    return true;
}

// The one-service order's line, or the room board's clocks that served it.
static void addOrderLine(Receipt &r, const QJsonObject &row, int id, const QString &no)
{
    const double amount = number(row, QStringLiteral("amount"));
    double lineTotal = amount;
    const ReceiptItem item = orderItem(row, lineTotal);
    // Orders served by the room board's clocks show one line per clock instead of the order's line.
    const QList<QJsonObject> clocks = servingClocks(id, no, amount);
    if (clocks.isEmpty())
        r.items.append(item);
    for (const QJsonObject &clock : clocks)
        r.items.append(clockItem(clock, item.name));
    // An amount corrected by hand: the difference is a line of its own, so that the lines add up to the total.
    const double adjustment = amount - lineTotal;
    if (clocks.isEmpty() && std::fabs(adjustment) >= 0.005)
        r.items.append(
            {adjustment < 0 ? QStringLiteral("优惠") : QStringLiteral("调整"), QString(),
             (adjustment < 0 ? QStringLiteral("-") : QStringLiteral("+")) + yuanText(std::fabs(adjustment))});
}

// The total, status, payment, the payments of an order paid in parts and the change of a cash payment.
static void addPayment(Receipt &r, const QJsonObject &row, int id, double tendered)
{
    const double amount = number(row, QStringLiteral("amount"));
    const QString payType = cell(row, QStringLiteral("pay_type"));
    const QString status = cell(row, QStringLiteral("status"));
    r.totals.append({QStringLiteral("合计"), yuanText(amount)});
    if (!status.isEmpty() && status != QStringLiteral("已结账"))
        r.totals.append({QStringLiteral("状态"), status});
    r.totals.append({QStringLiteral("支付方式"), payType});
    // Paid in parts: each payment, and the change counted against the cash of the last one.
    const QList<QPair<QString, double>> takings = orderTakings(id);
    if (takings.size() > 1) {
        for (const auto &taking : takings)
            r.totals.append({QStringLiteral("收款 ") + taking.first, yuanText(taking.second)});
    }
    // Money given back since (a refund of chosen lines leaves the bill standing): each give-back by its pay type.
    for (const auto &back : orderGiveBacks(id, status))
        r.totals.append({QStringLiteral("退款 ") + back.first, QStringLiteral("-") + yuanText(back.second)});
    bool cashPart = payType == QStringLiteral("现金");
    for (const auto &taking : takings)
        cashPart = cashPart || taking.first == QStringLiteral("现金");
    if (cashPart && tendered >= 0) {
        r.totals.append({QStringLiteral("实收现金"), yuanText(tendered)});
        r.totals.append({QStringLiteral("找零"), yuanText(qMax(0.0, tendered - cashDueOf(takings, amount)))});
    }
}

// What is left on each of the member's valid times cards.
static void addTimesCards(Receipt &r, const QJsonObject &row, const OrderCard &card)
{
    const QString member = cell(row, QStringLiteral("member"));
    const QString phone = cell(row, QStringLiteral("phone"));
    const QJsonObject cards = findModule(receiptModules().timesCards);
    if (cards.isEmpty() || !hasField(cards, QStringLiteral("member")) || !hasField(cards, QStringLiteral("left")) ||
        member.isEmpty())
        return;
    QStringList owners{q(member)};
    if (!card.cardNo.isEmpty())
        owners.append(q(card.cardNo));
    if (!phone.isEmpty())
        owners.append(q(phone));
    const QString statusTest =
        hasField(cards, QStringLiteral("status")) ? QStringLiteral(" AND f_status='有效'") : QString();
    // The member's own cards by their link, never a namesake's.
    const QString ofMember = hasField(cards, QStringLiteral("member_id"))
                                 ? QStringLiteral("f_member_id=%1").arg(card.owner)
                                 : QStringLiteral("f_member IN (%1)").arg(owners.join(QLatin1Char(',')));
    const QList<QJsonObject> left = queryRows(
        QStringLiteral("SELECT * FROM %1 WHERE %2%3 ORDER BY id").arg(tableName(cards), ofMember, statusTest));
    for (const QJsonObject &timesCard : left) {
        const QString name = cell(timesCard, QStringLiteral("card_name"));
        r.totals.append({QStringLiteral("次卡剩余"), (name.isEmpty() ? QString() : name + QLatin1Char(' ')) +
                                                         plainNumber(number(timesCard, QStringLiteral("left"))) +
                                                         QStringLiteral("次")});
    }
}

Receipt orderReceipt(const QJsonObject &module, int id, double tendered, bool reprint)
{
    Receipt r;
    const QJsonObject row = loadRecord(module, id);
    setShopHeading(r, QStringLiteral("收银小票"), reprint);

    const QString no = cell(row, QStringLiteral("no"));
    r.bizNo = no.isEmpty() ? QStringLiteral("#") + QString::number(id) : no;
    const QString ctime = S(row.value(QStringLiteral("sys_ctime")));
    const QString operatorName = cell(row, QStringLiteral("operator"));
    r.info.append({QStringLiteral("单号"), no});
    r.info.append({QStringLiteral("时间"), ctime.isEmpty() ? cell(row, QStringLiteral("date")) : ctime});
    r.info.append({QStringLiteral("收银员"), operatorName.isEmpty() ? currentUserName() : operatorName});
    r.info.append({QStringLiteral("包间"), cell(row, QStringLiteral("room"))});
    r.info.append({QStringLiteral("会员"), cell(row, QStringLiteral("member"))});
    const OrderCard card = orderCard(row, id, no);
    r.info.append({QStringLiteral("卡号"), card.cardNo});

    if (!addBillLines(r, id))
        addOrderLine(r, row, id, no);
    addPayment(r, row, id, tendered);
    r.totals.append({QStringLiteral("卡内余额"), card.balance});
    addTimesCards(r, row, card);
    if (billsEnabled())
        r.totals.append(memberReceiptPairs(id));

    setReceiptFooter(r);
    return r;
}

bool printedBefore(const QString &docType, const QString &bizNo)
{
    const QJsonObject jobs = jobsModule();
    if (jobs.isEmpty())
        return false;
    return countSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE f_doc_type=%2 AND f_biz_no=%3 AND f_status IN "
                                   "('已成功','已补打')")
                        .arg(tableName(jobs), q(docType), q(bizNo))) > 0;
}

double recordedTender(const QString &docType, const QString &bizNo)
{
    const QJsonObject jobs = jobsModule();
    if (jobs.isEmpty() || !hasField(jobs, QStringLiteral("remark")))
        return -1;
    const QString remark = scalar(QStringLiteral("SELECT f_remark FROM %1 WHERE f_doc_type=%2 AND f_biz_no=%3 AND "
                                                 "f_remark LIKE '收现%' ORDER BY id LIMIT 1")
                                      .arg(tableName(jobs), q(docType), q(bizNo)));
    static const QRegularExpression tender(QStringLiteral("^收现 ¥([0-9]+(?:\\.[0-9]+)?)"));
    const QRegularExpressionMatch m = tender.match(remark);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

bool recordPrintJob(const Receipt &receipt, const QString &printer, int paperMm, double tendered)
{
    const QJsonObject jobs = jobsModule();
    const bool reprint = printedBefore(receipt.docType, receipt.bizNo);
    SqlTransaction txn;
    if (!txn.isActive())
        return false;
    bool ok = true;
    if (!jobs.isEmpty()) {
        QJsonObject job{
            {QStringLiteral("no"), autoCode(jobs, fieldObject(jobs, QStringLiteral("no")))},
            {QStringLiteral("date"), dayStr()},
            {QStringLiteral("doc_type"), receipt.docType},
            {QStringLiteral("biz_no"), receipt.bizNo},
            {QStringLiteral("printer"), printer},
            {QStringLiteral("paper"), QStringLiteral("%1mm热敏").arg(paperMm)},
            {QStringLiteral("copies"), QStringLiteral("1")},
            {QStringLiteral("status"), reprint ? QStringLiteral("已补打") : QStringLiteral("已成功")},
            {QStringLiteral("operator"), currentUserName()},
            {QStringLiteral("remark"), tendered >= 0 ? QStringLiteral("收现 ") + yuanText(tendered) : QString()},
        };
        ok = saveRecord(jobs, job, 0).isEmpty();
    }
    ok = ok && logAct((reprint ? QStringLiteral("补打") : QStringLiteral("打印")) + receipt.docType, receipt.bizNo);
    return ok && txn.commit();
}
