/*
 * Reads, writes and deletes the one SP_PIC row a goods item may have, and keeps the size of the
 * picture window in the ini file. Each of the three changing functions passes mayChange before it
 * touches the table, and both store functions then go through writeColumn, so PIC and FileName are
 * set independently of each other. A reader calls readStoredPicture first and hands the result to
 * pictureFilePath when the picture is a file.
 */
#include "masterdata/GoodsPictures.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace lc {

namespace {
const QString kPictureSection = QStringLiteral("FormShowPicture");
constexpr int kMinWidth = 512;
constexpr int kMinHeight = 391;
constexpr int kMaxFileName = 250; // SP_PIC.FileName

// checkOtherRight answers true when the right is refused, so its result is turned round here.
bool mayChange(db::Database& db, const LoginState& state, Interaction* ui)
{
    return !checkOtherRight(state, db, QStringLiteral("SPTZ"), ui);
}

bool hasRow(db::Database& db, const QString& goods)
{
    return db.query(QStringLiteral("select SPBM from SP_PIC where SPBM=?"), {goods}).next();
}

// Writes one column of the goods's row, adding the row when there is none.
void writeColumn(db::Database& db, const QString& goods, const QString& column, const QVariant& value)
{
    // An update touches only the named column, so storing JPEG data keeps an earlier FileName and
    // the other way round.
    if (hasRow(db, goods))
        db.updateRows(QStringLiteral("SP_PIC"), {{column, value}}, {{QStringLiteral("SPBM"), goods}});
    else
        db.insertRow(QStringLiteral("SP_PIC"), {{QStringLiteral("SPBM"), goods}, {column, value}});
}
} // namespace

StoredPicture readStoredPicture(db::Database& db, const QString& goods)
{
    StoredPicture stored;
    db::Query q = db.query(QStringLiteral("select FileName,PIC from SP_PIC where SPBM=?"), {goods});
    if (q.next()) {
        stored.hasRow = true;
        stored.fileName = q.text(QStringLiteral("FileName"));
        if (!q.isNull(QStringLiteral("PIC")))
            stored.data = q.bytes(QStringLiteral("PIC"));
    }
    return stored;
}

QString pictureFilePath(const StoredPicture& stored, const QString& goods, const QString& pictureDir)
{
    QString name = stored.fileName.trimmed();
    if (name.isEmpty())
        name = goods + QStringLiteral(".JPG");
    // Backslashes are turned first so that one test finds any folder part: "a.jpg" is joined to
    // pictureDir, while "pics\a.jpg" becomes "pics/a.jpg" and is returned without it.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!name.contains(QLatin1Char('/')))
        return QDir(pictureDir).filePath(name);
    return name;
}

bool storePictureData(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods,
                      const QByteArray& jpeg)
{
    // Empty input fails before the right is checked, so it brings up no refusal message.
    if (goods.isEmpty() || jpeg.isEmpty() || !mayChange(db, state, ui))
        return false;
    writeColumn(db, goods, QStringLiteral("PIC"), jpeg);
    return true;
}

bool storePictureFile(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods,
                      const QString& fileName)
{
    if (goods.isEmpty() || fileName.isEmpty() || !mayChange(db, state, ui))
        return false;
    if (fileName.size() > kMaxFileName) {
        if (ui)
            ui->message(QStringLiteral("提示："),
                        QStringLiteral("图片文件的路径超过%1个字符，无法保存！").arg(kMaxFileName), MsgIcon::Warning);
        return false;
    }
    writeColumn(db, goods, QStringLiteral("FileName"), fileName);
    return true;
}

bool deleteStoredPicture(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods)
{
    if (!mayChange(db, state, ui))
        return false;
    return db.deleteRows(QStringLiteral("SP_PIC"), {{QStringLiteral("SPBM"), goods}}) > 0;
}

QSize pictureWindowSize(const IniFile& defaultIni)
{
    // A missing entry reads as 0 and so gives the minimum; a stored width of 300 becomes 512, one
    // of 800 stays. The limits apply on reading, as savePictureWindowSize writes the size as
    // given.
    return {std::max(kMinWidth, defaultIni.readInteger(kPictureSection, QStringLiteral("width"), 0)),
            std::max(kMinHeight, defaultIni.readInteger(kPictureSection, QStringLiteral("height"), 0))};
}

void savePictureWindowSize(IniFile& defaultIni, const QSize& size)
{
    defaultIni.writeInteger(kPictureSection, QStringLiteral("width"), size.width());
    defaultIni.writeInteger(kPictureSection, QStringLiteral("height"), size.height());
}

} // namespace lc
