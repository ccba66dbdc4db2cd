#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;
namespace db {
class Database;
}

// The picture of a goods item (SP_PIC, one row per goods code), GUI-free.
// Where the picture lives is the station's PictureStorage: 0 the JPEG data
// in PIC, otherwise a file named in FileName (a bare name lies in the
// Picture folder of the program home; the file itself is never copied).

// The stored row of a goods item: the JPEG data in PIC, or with the
// station's PictureStorage other than 0 a file named in FileName.
struct StoredPicture {
    bool hasRow = false;
    QString fileName;   // FileName as stored
    QByteArray data;    // PIC (empty when null)
};
// The row of the goods, or hasRow false. Throws db::DbError.
StoredPicture readStoredPicture(db::Database& db, const QString& goods);

// The file a file-mode picture is read from: FileName, or code + ".JPG" when
// empty; a name with no folder part is taken in `pictureDir`.
QString pictureFilePath(const StoredPicture& stored, const QString& goods, const QString& pictureDir);

// Changing the picture needs the other right SPTZ; a refusal is shown to
// `ui` and the functions return false, changing nothing. Throws db::DbError.
// Stores the JPEG data into PIC (a new row when the goods has none).
bool storePictureData(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods,
                      const QByteArray& jpeg);
// Stores the file name into FileName (a new row when the goods has none); a
// name longer than the column is refused with a message.
bool storePictureFile(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods,
                      const QString& fileName);
// Deletes the goods's row (a picture file stays on disk); false also when
// there was no row.
bool deleteStoredPicture(db::Database& db, const LoginState& state, Interaction* ui, const QString& goods);

// Default.ini [FormShowPicture] width/height: at least 512 x 391.
QSize pictureWindowSize(const IniFile& defaultIni);
void savePictureWindowSize(IniFile& defaultIni, const QSize& size);

} // namespace lc
