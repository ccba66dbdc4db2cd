// A goods-lines window with the data grid: a saved layout of the operator
// (renamed and resized columns, one frozen), blue editable titles, a footer
// of sums, a check-box and a button column, on a throw-away account set;
// left on screen for a few seconds so that it can be looked at (a screenshot
// under Xvfb). Arguments: the seconds to stay (default 8), and "setup" to
// open the "表栏设置" dialog over it or "import" for "导入外部数据".
#include "core/GridLayouts.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "core/forms/ImportDataForm.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace lc;

// Fills a record set with sample lines, stores a column layout in a temporary SQLite database and
// shows both through one DataGrid. The layout takes the real route: it is saved under operator
// code and grid name, then read back by applyGridLayout with the same two keys. A timer ends the
// event loop, whose result becomes the exit code. Everything using the database lives in an inner
// block, so it is gone before cleanupDatabases runs.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    // Text that is not a number gives 0, so the window closes as soon as the event loop starts.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 8;
    const QString extra = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    int rc = 0;
    {
        lc::test::TestAccountSet account(db::DbKind::SQLite);
        db::Database& db = account.db();
        lc::test::ScriptedInteraction ui;
        LoginState state;
        // This code is also the key of the layout saved further down, so both uses have to agree.
        state.operatorCode = QStringLiteral("001");
        state.loginName = QStringLiteral("001");
        state.otherRights = QStringLiteral("'SEE_CB','SetupBL'");

        RecordSet lines(&ui);
        // The order of these calls fixes the field positions, from SPBM at 0 to BZ at 9, which the
        // saved layout refers to by number.
        auto define = [&](const QString& name, FieldType type, const QString& label, int scale = -1, int chars = 0) {
            RecordField f;
            f.name = name;
            f.type = type;
            f.label = label;
            f.scale = scale;
            f.displayWidth = chars;
            lines.defineField(f);
        };
        define(QStringLiteral("SPBM"), FieldType::Text, QStringLiteral("商品编码"), -1, 10);
        define(QStringLiteral("SPMC"), FieldType::Text, QStringLiteral("商品名称"), -1, 18);
        define(QStringLiteral("JLDW"), FieldType::Text, QStringLiteral("单位"), -1, 4);
        define(QStringLiteral("SL"), FieldType::Decimal, QStringLiteral("数量"), 4);
        define(QStringLiteral("DJ"), FieldType::Decimal, QStringLiteral("单价"), 4);
        define(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 2);
        define(QStringLiteral("CBJJ"), FieldType::Decimal, QStringLiteral("成本价"), 4);
        define(QStringLiteral("ZP"), FieldType::Flag, QStringLiteral("赠品"));
        define(QStringLiteral("CH"), FieldType::Text, QStringLiteral("串号"), -1, 16);
        define(QStringLiteral("BZ"), FieldType::Text, QStringLiteral("备注"), -1, 16);
        lines.openEmpty();
        // Amounts are kept as text and parsed into Decimal, so values such as 19.9 or 88.5 do not
        // pass through binary floating point.
        struct Line {
            const char* code;
            const char* name;
            const char* unit;
            const char* qty;
            const char* price;
            const char* cost;
            bool gift;
            const char* serial;
        };
        const Line data[] = {
            {"01010001", "华为 Mate 60 Pro 12+512G", "台", "2", "6999", "6350", false, "860123456789012"},
            {"01020003", "小米 14 Ultra 16+1T", "台", "1", "6499", "5980", false, "861987654321098"},
            {"02010015", "原装快充充电器 66W", "个", "5", "149", "88.5", false, ""},
            {"02030002", "钢化玻璃膜", "张", "20", "19.9", "3.2", true, ""},
            {"02040007", "硅胶手机壳", "个", "12", "29.9", "6.75", false, ""},
            {"03010001", "蓝牙耳机 FreeBuds Pro 3", "副", "3", "1199", "980", false, ""},
        };
        for (const Line& l : data) {
            const int r = lines.appendRow();
            lines.setValue(r, QStringLiteral("SPBM"), QString::fromUtf8(l.code));
            lines.setValue(r, QStringLiteral("SPMC"), QString::fromUtf8(l.name));
            lines.setValue(r, QStringLiteral("JLDW"), QString::fromUtf8(l.unit));
            const Decimal qty = Decimal::fromString(QString::fromUtf8(l.qty));
            const Decimal price = Decimal::fromString(QString::fromUtf8(l.price));
            lines.setDecimal(r, QStringLiteral("SL"), qty);
            lines.setDecimal(r, QStringLiteral("DJ"), price);
            // Worked out from the two values above, so the amounts always agree with the lines: 20
            // × 19.9 gives 398.00.
            lines.setDecimal(r, QStringLiteral("JE"), (qty * price).rounded(2));
            lines.setDecimal(r, QStringLiteral("CBJJ"), Decimal::fromString(QString::fromUtf8(l.cost)));
            // Flag fields are filled with the letters T and F, not with a bool.
            lines.setValue(r, QStringLiteral("ZP"), l.gift ? QStringLiteral("T") : QStringLiteral("F"));
            lines.setValue(r, QStringLiteral("CH"), QString::fromUtf8(l.serial));
        }

        // The operator's saved layout: 商品名称 renamed and widened, 备注 hidden,
        // the code column frozen.
        GridLayoutData saved;
        // Each entry gives field position, original title, new title, width and visibility. An
        // empty new title means not renamed, and seven of the ten fields have no entry.
        saved.columns = {{0, QStringLiteral("商品编码"), QString(), 96, true},
                         {1, QStringLiteral("商品名称"), QStringLiteral("品名规格"), 230, true},
                         {9, QStringLiteral("备注"), QString(), 120, false}};
        saved.frozen = 1;
        // Has to come before applyGridLayout, which is given the same database, operator and grid
        // name.
        GridLayoutStore::save(db, state.operatorCode, QStringLiteral("XSD"), saved);

        QWidget window;
        window.setWindowTitle(QStringLiteral("销售出库单"));
        auto* layout = new QVBoxLayout(&window);
        auto* header = new QHBoxLayout;
        header->addWidget(new QLabel(QStringLiteral("单据编号：XS24031000001    往来单位：华强通讯器材有限公司    仓库：总店仓库")));
        header->addStretch();
        layout->addLayout(header);
        // Created without a parent; the window takes ownership through its layout. The record set
        // goes in first, so the layout, with its field positions, meets a grid that already has
        // its fields.
        auto* grid = new DataGrid;
        grid->setRecordSet(&lines);
        grid->applyGridLayout(db, state, QStringLiteral("XSD"));
        // Leaves SL, DJ, ZP, CH and BZ off the list. It runs before markEditableColumns, so the
        // titles are marked with the read-only columns already set.
        grid->setColumnsReadOnly(QStringLiteral("SPBM,SPMC,JLDW,JE,CBJJ"), true, QColor());
        grid->markEditableColumns();
        grid->setButtonColumn(QStringLiteral("CH"), QStringLiteral("…"));
        // With the sample lines the sums are 43 for SL and 25595.80 for JE.
        grid->setGridFooter(QStringLiteral("SPBM"), {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("CBJJ")});
        // Stretch 1 gives the grid the spare height; the header and button rows keep their own.
        layout->addWidget(grid, 1);
        auto* buttons = new QHBoxLayout;
        // These complete the picture of the window; no click is connected here.
        for (const char* text : {"新增[&A]", "删除[&D]", "保存[&S]", "表栏", "导出", "退出[&E]"})
            buttons->addWidget(new QPushButton(QString::fromUtf8(text)));
        buttons->addStretch();
        layout->addLayout(buttons);
        window.resize(1100, 420);
        window.move(40, 40);
        window.show();
        // Puts the cursor on the quantity of the second line, so the current cell shows in the
        // picture too.
        grid->view()->setCurrentIndex(grid->view()->model()->index(1, lines.fieldIndex(QStringLiteral("SL"))));

        // Declared after the window and so destroyed before it. The dialog then removes itself
        // from its parent, and the window does not delete it a second time.
        std::unique_ptr<QDialog> dialog;
        if (extra == QLatin1String("setup"))
            dialog = std::make_unique<GridSetupDialog>(*grid, db, state, ui, QStringLiteral("XSD"), QString(), &window);
        else if (extra == QLatin1String("import"))
            dialog = std::make_unique<ImportDataForm>(db, ui, QStringLiteral("XSD"), *grid, &window);
        if (dialog) {
            dialog->move(300, 150);
            // show() returns at once, where exec() would hold the program here before the timer
            // below is started.
            dialog->show();
        }
        // The timer takes milliseconds, so the default of 8 becomes 8000. It counts down inside
        // app.exec(); closing the last window by hand ends the loop earlier.
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        rc = app.exec();
    }
    // Placed after the block because the account set, the grid and the dialog have to let go of
    // the database first.
    lc::test::cleanupDatabases();
    return rc;
}
