#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include "masterdata/forms/CaptureForm.h"

class QLabel;

namespace lc {

class DataGrid;
class RecordSet;
class TFormDM;
class PickerWindows;
struct PickerContext;

// The match list of a look-up that found several rows (TFormShowSP,
// TFormShowWLDW): a read-only grid on the prepared set. "+", Enter, a double
// click or "选中(&O)" accept with the set standing on the chosen row; Esc
// cancels.
class TFormShowMatches : public QDialog {
    Q_OBJECT
public:
    TFormShowMatches(RecordSet& matches, const QString& caption, bool fitColumns, QWidget* parent = nullptr);
    DataGrid* grid() const { return m_grid; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RecordSet& m_matches;
    DataGrid* m_grid = nullptr;
};

// The picture of one goods item (TFormShowPicture): shows it, loads it from a
// JPEG or PNG file, deletes it. Where it lives follows PictureStorage.
class TFormShowPicture : public QDialog {
    Q_OBJECT
public:
    TFormShowPicture(TFormDM& dm, const PickerContext& ctx, const QString& goods);
    // Redisplays the stored picture.
    void showPicture();
    bool hasPicture() const { return m_hasPicture; }
    // What "选择图片[&C]" asks for a file; the file dialog unless replaced.
    void setFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }
    // The file is read as an image; an unreadable file is refused with a message.
    bool loadPictureFile(const QString& path);
    void chooseAndLoad();
    void deletePicture();
    // "拍摄图片[&F]": the capture window over this window's frame source;
    // a saved picture shows at once.
    void capturePicture();
    // Called with the capture window before it runs (tests).
    void setCapturePreparer(std::function<void(TFormCapture&)> prepare) { m_prepareCapture = std::move(prepare); }
    void done(int r) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setImage(const QImage& image);
    // SPTZ; a refusal or a failed look-up is shown.
    bool mayChangePicture();

    TFormDM& m_dm;
    const PickerContext& m_ctx;
    QString m_goods;
    QLabel* m_image = nullptr;
    bool m_hasPicture = false;
    bool m_resized = false;
    bool m_ready = false;
    std::function<QString()> m_chooseFile;
    std::unique_ptr<FrameSource> m_frames;
    std::function<void(TFormCapture&)> m_prepareCapture;
};

// Puts the match lists and the picture window into the picker slots.
void registerMatchAndPictureWindows(PickerWindows& pickers, TFormDM& dm);

// The plain goods picture viewer ("商品图片(例)"): the picture of SP_PIC,
// from the database (PIC) or, with PictureStorage 1, from the file the row
// names when it is a full path; "无图片(例)" without one. Read-only.
class GoodsPictureDialog : public QDialog {
    Q_OBJECT
public:
    GoodsPictureDialog(const PickerContext& ctx, const QString& goods);
    bool hasPicture() const { return m_hasPicture; }

private:
    QLabel* m_image;
    bool m_hasPicture = false;
};

// The plain stand-ins for every picker nobody registered: core's plain list
// dialog and input box (installPlainPickerWindows), the plain list pickers
// and the typed member card (masterdata/PlainPickers.h) and the plain goods
// picture viewer. Slots already taken stay; the shell calls it at start-up
// after registering the picker windows.
void installPlainMasterDataPickers();

} // namespace lc
