/*
 * Builds the dialog that edits one receipt format file: printer port, blank-line counts, paper-cut
 * flag and the header, body and footer text areas. The constructor creates the widgets, connects
 * their signals and only then calls loadFormat(), because every change signal runs
 * updatePreview(), which reads all the input widgets. currentFormat() is the one place where
 * widget contents become a ReceiptFormat, so the preview and the saved file come from the same
 * snapshot. Saving checks the two counts first, then writes the file and reports the outcome
 * through the Interaction object.
 */
#include "print/forms/SetupXPFormatForm.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/forms/FormHelpers.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc {

namespace {

const QString kCaption = QStringLiteral("小票打印格式设计");

// The print items and their variables, as the help lists them.
const std::pair<const char*, const char*> kVariables[] = {
    {"单据号码", "id"},         {"日期", "rq"},
    {"时间", "now"},            {"机器号(计算机名)", "jqh"},
    {"操作员编码", "czybm"},    {"操作员名称", "czymc"},
    {"经办人编码", "jbrbm"},    {"经办人名称", "jbrmc"},
    {"客户编码", "dwbm"},       {"客户名称", "dwmc"},
    {"仓库(库房)", "ckmc"},     {"药品编码", "ypbm"},
    {"药品名称", "ypmc"},       {"药品规格", "ypgg"},
    {"剂型", "jxmc"},           {"生产厂家", "sccj"},
    {"生产批号", "scph"},       {"有效期至", "yxqz"},
    {"保质期至", "bzqz"},       {"商品编码", "spbm"},
    {"商品名称", "spmc"},       {"型号规格", "xhgg"},
    {"附加特性", "fjtx"},       {"商品(药品条码)", "txm"},
    {"商品条码", "sptm"},       {"菜品条码", "cptm"},
    {"品牌", "ppmc"},           {"特征", "tzmc"},
    {"颜色", "ysmc"},           {"尺码", "cmmc"},
    {"尺码分布", "cmfb"},       {"单位(计量单位)", "jldw"},
    {"数量", "sl"},             {"原价(定价)", "yj"},
    {"零售价", "dj_base"},      {"单价", "dj"},
    {"税额", "se"},             {"金额", "je"},
    {"合计(价税合计)", "hj"},   {"总合计", "zhj"},
    {"总调减", "tje"},          {"应结算", "yjs"},
    {"现结算", "xjs"},          {"末结算", "wjs"},
    {"总折扣", "zzk"},          {"消费额", "xfe"},
    {"优惠额", "yhe"},          {"收款", "sk"},
    {"找零", "zl"},             {"本次积分", "bcjf"},
    {"累计积分", "ljjf"},       {"剩余积分", "syjf"},
    {"总欠帐", "QZ_ALL"},       {"前单欠帐", "QZ_Prior"},
    {"货位编号", "hwbh"},       {"往来单位类别", "dwlb"},
    {"会员类型", "hylx"},       {"当前库存数量", "kcsl"},
};

// Only on shift-handover slips.
const std::pair<const char*, const char*> kShiftVariables[] = {
    {"初始金额", "csje"},          {"开单数量", "kdsl"},         {"本班收款", "bbsk"},
    {"退单数量", "tdsl"},          {"本班退款", "bbtk"},         {"充值单数量", "czsl"},
    {"本班充值", "bbcz"},          {"营业金额", "yyje"},         {"钱箱金额", "qxje"},
    {"钱箱余额", "bbye"},          {"结算方式", "jsfs_jb"},      {"结算金额(余额)", "jsje_jb"},
    {"应结算(出库单)", "yjs_jb"},  {"已结算(出库单)", "ejs_jb"}, {"未结算(出库单)", "wjs_jb"},
    {"调减额(出库单)", "tje_jb"},  {"优惠额(出库单)", "yhe_jb"}, {"总折扣(出库单)", "zzk_jb"},
};

// Joins the fixed instructions with one line per table entry, a caption, a tab and the bracketed
// variable, so a pair added to either table shows up in the help without further changes.
QString helpText()
{
    QString t = QStringLiteral(
        "一、操作说明\n"
        "1. 小票格式分为三个区：表头区、表体区和表尾区。表头区和表尾区打印一次，表体区每个商品打印一次。\n"
        "2. 小票打印机每行大约打印32个字符。\n"
        "3. 变量用[]标出，如[DJ,10]、[SPMC,10]；逗号后的数字是打印宽度，一个数字或字母占一个字符，"
        "一个汉字占两个字符，不足的用空格补齐。\n"
        "4. USB接口或其他计算机上的打印机，端口请选“驱动”，并安装相应的打印机驱动程序；"
        "本机并口上的打印机只需选择LPT端口。\n\n"
        "二、打印变量\n");
    // Generic because the two tables are arrays of different lengths and so have different types.
    // Their strings are narrow UTF-8 literals and need fromUtf8() before use.
    const auto add = [&t](const auto& list) {
        for (const auto& [caption, variable] : list)
            t += QStringLiteral("%1\t[%2]\n").arg(QString::fromUtf8(caption), QString::fromUtf8(variable));
    };
    add(kVariables);
    t += QStringLiteral("\n交班单专用：\n");
    add(kShiftVariables);
    return t;
}

// The hint serves twice: it is the placeholder and tooltip here, and the constructor reads the
// placeholder back as the area's label. The memo is returned without a parent; the dialog takes
// ownership through its layout.
QPlainTextEdit* makeMemo(const QString& hint, const QFont& font)
{
    auto* memo = new QPlainTextEdit;
    memo->setPlaceholderText(hint);
    memo->setToolTip(hint);
    memo->setFont(font);
    // Without wrapping, one row on screen is one receipt line, so an overlong line is visible as
    // such.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves to the next field, so a tab character cannot be typed into a receipt line.
    memo->setTabChangesFocus(true);
    return memo;
}

// A blank-line count as typed: an integer 0..99; empty means 0.
bool validCount(const QString& text)
{
    // Blanks alone count as empty here, matching the trimming in currentFormat().
    if (text.trimmed().isEmpty())
        return true;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    // Text that is no integer, or one too large for int, leaves ok false; "-1" parses but fails
    // the range check.
    return ok && n >= 0 && n <= kMaxReceiptBlankLines;
}

} // namespace

TFormSetupXPFormat::TFormSetupXPFormat(const QString& fileName, const LoginState& state, Interaction& ui,
                                       QWidget* parent)
    : QDialog(parent), m_fileName(fileName), m_sepLeft(state.receiptSepLeft), m_sepRight(state.receiptSepRight), m_ui(ui)
{
    setWindowTitle(kCaption + QStringLiteral(" - ") + fileName);
    setObjectName(QStringLiteral("FormSetupXPFormat"));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Replaces only the families and keeps the system font's size. Fixed-width glyphs are needed
    // so that text lines up with the column ruler in the preview.
    mono.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});

    ComboBox_Port = new QComboBox;
    ComboBox_Port->addItems(receiptPorts());
    Edit_KH_BT = new QLineEdit;
    Edit_KH_BW = new QLineEdit;
    for (QLineEdit* e : {Edit_KH_BT, Edit_KH_BW}) {
        // The validator limits typing only: it lets an empty field stand, and setText() in
        // loadFormat() bypasses it. That is why saving checks the counts again. The edit is its
        // parent and deletes it.
        e->setValidator(new QIntValidator(0, kMaxReceiptBlankLines, e));
        e->setMaximumWidth(60);
    }
    CheckBox_QZ = new QCheckBox(QStringLiteral("自动切纸"));

    auto* top = new QHBoxLayout;
    const auto labelled = [top](const QString& text, QWidget* w) {
        auto* l = new QLabel(text);
        l->setBuddy(w);
        top->addWidget(l);
        top->addWidget(w);
        top->addSpacing(12);
    };
    labelled(QStringLiteral("打印机端口："), ComboBox_Port);
    labelled(QStringLiteral("表头空行："), Edit_KH_BT);
    labelled(QStringLiteral("表尾空行："), Edit_KH_BW);
    top->addWidget(CheckBox_QZ);
    top->addStretch();

    Memo_Title = makeMemo(QStringLiteral("表头区"), mono);
    Memo_Data = makeMemo(QStringLiteral("表体区"), mono);
    Memo_Footer = makeMemo(QStringLiteral("表尾区"), mono);
    auto* areas = new QVBoxLayout;
    for (const auto& [memo, stretch] : {std::pair{Memo_Title, 3}, std::pair{Memo_Data, 2}, std::pair{Memo_Footer, 3}}) {
        auto* label = new QLabel(memo->placeholderText() + QStringLiteral("："));
        label->setBuddy(memo);
        areas->addWidget(label);
        areas->addWidget(memo, stretch);
    }

    Memo_Preview = new QPlainTextEdit;
    Memo_Preview->setReadOnly(true);
    Memo_Preview->setFont(mono);
    Memo_Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo_Preview->setFocusPolicy(Qt::NoFocus);
    auto* previewBox = new QGroupBox(QStringLiteral("预览"));
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(Memo_Preview);

    Memo_Help = new QPlainTextEdit;
    Memo_Help->setReadOnly(true);
    Memo_Help->setPlainText(helpText());
    Memo_Help->setFocusPolicy(Qt::NoFocus);
    // The tab stop lies 16 "x" widths from the margin, so the variables form a straight column
    // behind captions narrower than that.
    Memo_Help->setTabStopDistance(QFontMetricsF(Memo_Help->font()).horizontalAdvance(QLatin1Char('x')) * 16);

    auto* middle = new QHBoxLayout;
    middle->addLayout(areas, 4);
    middle->addWidget(previewBox, 3);
    middle->addWidget(Memo_Help, 3);

    BitBtn_Save = new QPushButton(QStringLiteral("保存[&S]"));
    BitBtn_Exit = new QPushButton(QStringLiteral("退出[&E]"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in one of the count
    // fields would then trigger a button.
    BitBtn_Save->setAutoDefault(false);
    BitBtn_Exit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn_Save);
    buttons->addWidget(BitBtn_Exit);

    // Installing the layout on the dialog makes it the parent of the widgets in the nested
    // layouts, which were created without one.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(1080, 620);

    connect(BitBtn_Save, &QPushButton::clicked, this, [this] { BitBtn_SaveClick(); });
    connect(BitBtn_Exit, &QPushButton::clicked, this, &QDialog::reject);
    // The port and the paper-cut box are not connected, since neither changes what the preview
    // shows.
    for (QPlainTextEdit* memo : {Memo_Title, Memo_Data, Memo_Footer})
        connect(memo, &QPlainTextEdit::textChanged, this, &TFormSetupXPFormat::updatePreview);
    connect(Edit_KH_BT, &QLineEdit::textChanged, this, &TFormSetupXPFormat::updatePreview);
    connect(Edit_KH_BW, &QLineEdit::textChanged, this, &TFormSetupXPFormat::updatePreview);

    loadFormat();
}

void TFormSetupXPFormat::loadFormat()
{
    const ReceiptFormat f = readReceiptFormat(m_fileName);
    // MatchFixedString ignores case, so "lpt1" finds "LPT1". A port that is not in the list
    // selects the first entry, which currentFormat() then returns.
    const int port = ComboBox_Port->findText(f.port.trimmed(), Qt::MatchFixedString);
    ComboBox_Port->setCurrentIndex(port >= 0 ? port : 0);
    Edit_KH_BT->setText(f.blankBefore);
    Edit_KH_BW->setText(f.blankAfter);
    CheckBox_QZ->setChecked(f.cutPaper);
    Memo_Title->setPlainText(f.title.join(QLatin1Char('\n')));
    Memo_Data->setPlainText(f.data.join(QLatin1Char('\n')));
    Memo_Footer->setPlainText(f.footer.join(QLatin1Char('\n')));
    // The setters above may already have drawn the preview from a half-filled form; this call
    // draws it with every field in place.
    updatePreview();
}

// Splits an area into receipt lines, treating one final newline as the end of the last line and
// not as another empty one. "A\nB\n" splits into "A", "B" and "", and the last is dropped; "A\n\n"
// keeps one empty line after "A". An empty memo gives no lines, where split() would give one empty
// line.
QStringList TFormSetupXPFormat::areaLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

// The counts stay text and are only trimmed, so they can be empty or out of range; each caller
// deals with that itself.
ReceiptFormat TFormSetupXPFormat::currentFormat() const
{
    ReceiptFormat f;
    f.port = ComboBox_Port->currentText();
    f.blankBefore = Edit_KH_BT->text().trimmed();
    f.blankAfter = Edit_KH_BW->text().trimmed();
    f.cutPaper = CheckBox_QZ->isChecked();
    f.title = areaLines(Memo_Title);
    f.data = areaLines(Memo_Data);
    f.footer = areaLines(Memo_Footer);
    return f;
}

void TFormSetupXPFormat::updatePreview()
{
    const ReceiptFormat f = currentFormat();
    // As printed: the count + 1 empty lines.
    const auto count = [](const QString& text) {
        // With a maximum of 99, "2" gives 3 lines, "150" is clamped to 99 and gives 100, and "-5"
        // is clamped to -1 and gives none. Empty or unreadable text gives 1 line, the same as the
        // "0" that saving stores for an empty field.
        bool ok = false;
        const int n = text.toInt(&ok);
        return ok ? std::clamp(n, -1, kMaxReceiptBlankLines) + 1 : 1;
    };
    QStringList out;
    // A ruler 32 columns wide, the approximate line width named in the help text; the digits mark
    // columns 10, 20 and 30.
    out << QStringLiteral("----+----1----+----2----+----3--");
    for (int i = 0; i < count(f.blankBefore); ++i)
        out << QString();
    for (const QStringList* area : {&f.title, &f.data, &f.footer}) {
        for (const QString& line : *area)
            out << previewReceiptLine(line, m_sepLeft, m_sepRight);
    }
    for (int i = 0; i < count(f.blankAfter); ++i)
        out << QString();
    Memo_Preview->setPlainText(out.join(QLatin1Char('\n')));
}

// Returns true only once the file is written. The dialog stays open either way, so after a failure
// the user's input is still there to correct or save again.
bool TFormSetupXPFormat::BitBtn_SaveClick()
{
    const QString caption = QStringLiteral("提示：");
    for (const auto& [edit, what] : {std::pair{Edit_KH_BT, QStringLiteral("表头空行")},
                                     std::pair{Edit_KH_BW, QStringLiteral("表尾空行")}}) {
        // Checks the header count before the footer count and stops at the first bad one, with the
        // focus on that field and nothing written.
        if (!validCount(edit->text())) {
            m_ui.message(caption,
                         QStringLiteral("%1[%2]不是0到%3之间的整数！").arg(what, edit->text()).arg(kMaxReceiptBlankLines),
                         MsgIcon::Warning);
            edit->setFocus();
            return false;
        }
    }
    ReceiptFormat f = currentFormat();
    // An empty field passes validCount() but is stored as an explicit zero.
    if (f.blankBefore.isEmpty())
        f.blankBefore = QStringLiteral("0");
    if (f.blankAfter.isEmpty())
        f.blankAfter = QStringLiteral("0");
    // A failed write arrives as an exception; it is turned into a message here so that it does not
    // escape into the button's signal handler.
    try {
        writeReceiptFormat(m_fileName, f);
    } catch (const std::exception& e) {
        showReasonBox(m_ui, QStringLiteral("保存失败！"), db::failureText(e), caption);
        return false;
    }
    m_ui.message(caption, QStringLiteral("保存成功！"));
    return true;
}

} // namespace lc
