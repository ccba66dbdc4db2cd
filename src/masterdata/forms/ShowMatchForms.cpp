/*
 * Lets the user settle a look-up that found several rows, and shows or changes the picture of one
 * goods item. registerMatchAndPictureWindows fills the picker slots with functions that run a
 * window modally; the match slots return whether the user accepted, and the choice travels back as
 * the current row of the caller's RecordSet. The picture window works through the stored-picture
 * functions, with pictureStorage deciding between database bytes and a file. A new picture is
 * stored first and displayed only if that succeeded. installPlainMasterDataPickers puts a
 * read-only viewer into a goods picture slot that is still empty.
 */
#include "masterdata/forms/ShowMatchForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/DbError.h"
#include "core/GridLayouts.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/ListPickerDialog.h"
#include "masterdata/GoodsPictures.h"
#include "masterdata/PlainPickers.h"
#include "masterdata/forms/CaptureForm.h"
#include "platform/IoFailure.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QFrame>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

// --- match lists --------------------------------------------------------------------

TFormShowMatches::TFormShowMatches(RecordSet& matches, const QString& caption, bool fitColumns, QWidget* parent)
    : QDialog(parent), m_matches(matches)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_grid = new DataGrid(this);
    m_grid->setRecordSet(&matches);
    QTableView* view = m_grid->view();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    if (fitColumns)
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The filter sees the keys before the table does, which would otherwise use Enter and "+" for
    // its own editing and keyboard search.
    view->installEventFilter(this);
    connect(view, &QTableView::doubleClicked, this, [this] { accept(); });
    layout->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("双击.回车或+ =>选中  Esc=>退出"), this), 1);
    auto* ok = new QPushButton(QStringLiteral("选中(&O)"), this);
    // A push button in a QDialog is auto-default and would react to Enter by itself; here Enter is
    // handled by eventFilter and keyPressEvent.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TFormShowMatches::accept);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    // A set without a current row (-1) starts on row 0, while one standing on row 2 opens with row
    // 2 selected. An empty set gets no selection.
    const int row = matches.currentRow() < 0 ? 0 : matches.currentRow();
    if (matches.rowCount() > 0)
        view->selectRow(row);
    view->setFocus();
    passOwnerHotKeys(this, [this] {
        accept();
        return true;
    });
    resize(640, 360);
}

// Double click, keys, button and hot key all end here. The set is moved before the dialog closes
// because the caller reads the chosen row from it once exec() returns; with no current row in the
// grid the set stays where it was.
void TFormShowMatches::accept()
{
    const int row = m_grid->currentRow();
    if (row >= 0)
        m_matches.setCurrentRow(row);
    QDialog::accept();
}

// Covers the keys while the table has the focus. Returning true stops the event, so the table does
// not handle the same key press again.
bool TFormShowMatches::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Plus || key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Covers the same keys when the focus is outside the table, for example on the button. Other keys
// go on to QDialog, which closes the window on Esc.
void TFormShowMatches::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Plus || key == Qt::Key_Return || key == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- goods picture ------------------------------------------------------------------

TFormShowPicture::TFormShowPicture(TFormDM& dm, const PickerContext& ctx, const QString& goods)
    : QDialog(ctx.owner), m_dm(dm), m_ctx(ctx), m_goods(goods)
{
    setWindowTitle(QStringLiteral("商品图片(例)"));
    auto* layout = new QVBoxLayout(this);
    m_image = new QLabel(QStringLiteral("无图片(例)"), this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setFrameShape(QFrame::StyledPanel);
    // A QLabel showing a pixmap asks for at least the pixmap's size. The explicit minimum
    // overrides that, so the window can be made smaller than the picture it shows.
    m_image->setMinimumSize(1, 1);
    layout->addWidget(m_image, 1);
    auto* bottom = new QHBoxLayout;
    // Taking a picture needs a camera; without one the button says so.
    m_frames = makeFrameSource(nullptr);
    auto* camera = new QPushButton(QStringLiteral("拍摄图片[&F]"), this);
    camera->setObjectName(QStringLiteral("BitBtn1"));
    if (m_frames->devices().isEmpty()) {
        camera->setText(QStringLiteral("没有找到摄像头"));
        camera->setEnabled(false);
    }
    connect(camera, &QPushButton::clicked, this, &TFormShowPicture::capturePicture);
    auto* choose = new QPushButton(QStringLiteral("选择图片[&C]"), this);
    choose->setObjectName(QStringLiteral("BitBtn2"));
    auto* remove = new QPushButton(QStringLiteral("删除图片[&D]"), this);
    remove->setObjectName(QStringLiteral("BitBtn3"));
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    for (QPushButton* b : {camera, choose, remove, exit}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    connect(choose, &QPushButton::clicked, this, &TFormShowPicture::chooseAndLoad);
    connect(remove, &QPushButton::clicked, this, &TFormShowPicture::deletePicture);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(bottom);
    // The default chooser returns an empty string when the dialog is cancelled, which
    // chooseAndLoad takes as "no file". It can be replaced through setFileChooser.
    m_chooseFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                            QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)"));
    };
    resize(pictureWindowSize(m_dm.defaultIni()));
    // Centring needs the final size, so it follows resize(). With the owner's centre at (500, 400)
    // and a 512 x 392 window, rect().center() is (255, 195) and the window moves to (245, 205).
    if (ctx.owner) {
        const QRect owner = ctx.owner->window()->geometry();
        move(owner.center() - rect().center());
    }
    showPicture();
    // Set last, so that size changes during construction are not taken for the user's and written
    // to the ini file.
    m_ready = true;
}

// Takes a null image as "no picture". The sourceImage property keeps the full-size image, so that
// each rescale starts from the original and not from an already reduced pixmap. It is not cleared
// for a null image; resizeEvent therefore also checks m_hasPicture, or a removed picture would
// come back on the next resize.
void TFormShowPicture::setImage(const QImage& image)
{
    m_hasPicture = !image.isNull();
    if (!m_hasPicture) {
        m_image->setPixmap(QPixmap());
        m_image->setText(QStringLiteral("无图片(例)"));
        return;
    }
    // The picture is fitted into the label without distortion: 1600 x 1200 in a 400 x 400 label
    // becomes 400 x 300.
    m_image->setPixmap(QPixmap::fromImage(image).scaled(m_image->size(), Qt::KeepAspectRatio,
                                                       Qt::SmoothTransformation));
    m_image->setProperty("sourceImage", image);
}

void TFormShowPicture::showPicture()
{
    // Stays null when there is no file, no data, an unreadable image or a database error, and
    // setImage then shows the "no picture" text.
    QImage image;
    try {
        const StoredPicture stored = readStoredPicture(m_ctx.db, m_goods);
        if (m_ctx.state.pictureStorage != 0) {
            const QString path = pictureFilePath(stored, m_goods, m_dm.home().path(QStringLiteral("Picture")));
            if (QFileInfo::exists(path))
                image.load(path);
        } else if (!stored.data.isEmpty()) {
            image.loadFromData(stored.data);
        }
    } catch (const db::DbError& e) {
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("读取商品图片失败！原因：") + e.message(),
                         MsgIcon::Warning);
    }
    setImage(image);
}

bool TFormShowPicture::loadPictureFile(const QString& path)
{
    // Decoding comes before storing, so a file that is no readable image never replaces the stored
    // picture. The reader is kept because the failure text is taken from it.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_ctx.ui.message(QStringLiteral("提示："),
                         QStringLiteral("无法读取图片文件“%1”：%2").arg(QFileInfo(path).fileName(), imageFailureText(reader)),
                         MsgIcon::Warning);
        return false;
    }
    try {
        bool stored = false;
        // With file storage the chosen file's absolute path is handed over, independent of the
        // working directory. With database storage the image is encoded again as JPEG, whatever
        // the source format, so a PNG loses its transparency in the stored copy.
        if (m_ctx.state.pictureStorage != 0) {
            stored = storePictureFile(m_ctx.db, m_ctx.state, &m_ctx.ui, m_goods, QFileInfo(path).absoluteFilePath());
        } else {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            if (!image.save(&buffer, "JPG")) {
                m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("图片无法保存为JPEG格式！"), MsgIcon::Warning);
                return false;
            }
            stored = storePictureData(m_ctx.db, m_ctx.state, &m_ctx.ui, m_goods, jpeg);
        }
        // A store call that returns false ends here without a further message, and the window
        // keeps showing the previous picture.
        if (!stored)
            return false;
    } catch (const db::DbError& e) {
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("保存商品图片失败！原因：") + e.message(),
                         MsgIcon::Warning);
        return false;
    }
    setImage(image);
    return true;
}

// checkOtherRight returns true when the right is refused, hence the negation. A database error
// counts as a refusal.
bool TFormShowPicture::mayChangePicture()
{
    try {
        return !checkOtherRight(m_ctx.state, m_ctx.db, QStringLiteral("SPTZ"), &m_ctx.ui);
    } catch (const db::DbError& e) {
        m_ctx.ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return false;
    }
}

// The right is checked before the file dialog opens, so a user without it is not asked for a file
// in vain.
void TFormShowPicture::chooseAndLoad()
{
    if (!mayChangePicture())
        return;
    const QString path = m_chooseFile ? m_chooseFile() : QString();
    if (!path.isEmpty())
        loadPictureFile(path);
}

void TFormShowPicture::capturePicture()
{
    if (!mayChangePicture())
        return;
    // The capture window borrows m_frames by reference; it lives only within this call, so the
    // frame source outlasts it.
    TFormCapture capture(m_dm, m_ctx, m_goods, *m_frames);
    capture.setParent(this, capture.windowFlags()); // over this window, not its owner
    if (m_prepareCapture)
        m_prepareCapture(capture);
    capture.exec();
    // The picture is read back from storage, so the window shows what was really saved.
    if (capture.saved())
        showPicture();
}

// The display is emptied only when the deletion reports success; after a false result or a
// database error the picture stays visible.
void TFormShowPicture::deletePicture()
{
    try {
        if (deleteStoredPicture(m_ctx.db, m_ctx.state, &m_ctx.ui, m_goods))
            setImage(QImage());
    } catch (const db::DbError& e) {
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("删除商品图片失败！原因：") + e.message(),
                         MsgIcon::Warning);
    }
}

void TFormShowPicture::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only size changes of the finished, visible window are marked for saving. The rescaling below
    // runs for the others too, which fits the picture to the label once the layout has given it
    // its real size.
    if (m_ready && isVisible())
        m_resized = true;
    const QImage image = m_image->property("sourceImage").value<QImage>();
    if (m_hasPicture && !image.isNull())
        m_image->setPixmap(QPixmap::fromImage(image).scaled(m_image->size(), Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
}

// Writes the size when the window becomes active again after a resize, not on every step of a
// drag. The flag is cleared so that the same size is not written twice; done() saves whatever is
// still pending.
void TFormShowPicture::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_resized) {
        savePictureWindowSize(m_dm.defaultIni(), size());
        m_resized = false;
    }
}

// Every way of closing the dialog passes through here, including Esc and the title bar, which
// arrive by way of reject().
void TFormShowPicture::done(int r)
{
    if (m_resized) {
        savePictureWindowSize(m_dm.defaultIni(), size());
        m_resized = false;
    }
    QDialog::done(r);
}

// --- registration -------------------------------------------------------------------

void registerMatchAndPictureWindows(PickerWindows& pickers, TFormDM& dm)
{
    // The decimal formats are applied before the window binds its grid to the set. Goods lists
    // keep their column widths (false), partner lists stretch the columns to the window (true).
    pickers.goodsMatches = [](const PickerContext& ctx, RecordSet& matches) {
        applyPickerDecimalFormats(matches, ctx.db);
        TFormShowMatches window(matches, QStringLiteral("<<商品资料>>选择"), false, ctx.owner);
        return window.exec() == QDialog::Accepted;
    };
    pickers.partnerMatches = [](const PickerContext& ctx, RecordSet& matches) {
        applyPickerDecimalFormats(matches, ctx.db);
        TFormShowMatches window(matches, QStringLiteral("<<往来单位>>选择"), true, ctx.owner);
        return window.exec() == QDialog::Accepted;
    };
    // The slot keeps a reference to dm, so dm must outlive the registered pickers.
    pickers.goodsPicture = [&dm](const PickerContext& ctx, const QString& goods) {
        TFormShowPicture window(dm, ctx, goods);
        window.exec();
    };
}

// --- the plain stand-ins ------------------------------------------------------------

GoodsPictureDialog::GoodsPictureDialog(const PickerContext& ctx, const QString& goods) : QDialog(ctx.owner)
{
    setWindowTitle(QStringLiteral("商品图片(例)"));
    auto* layout = new QVBoxLayout(this);
    m_image = new QLabel(QStringLiteral("无图片(例)"), this);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_image, 1);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    resize(512, 391);

    QPixmap picture;
    try {
        const StoredPicture stored = readStoredPicture(ctx.db, goods);
        // Without a row nothing is loaded. A relative file name is also passed over, leaving the
        // pixmap null and the text in place, because this viewer resolves no picture folder.
        if (stored.hasRow) {
            if (ctx.state.pictureStorage == 0) {
                picture.loadFromData(stored.data);
            } else if (QFileInfo(stored.fileName).isAbsolute()) {
                picture.load(stored.fileName);
            }
        }
    } catch (const db::DbError& e) {
        ctx.ui.message(QStringLiteral("提示："), QStringLiteral("读取商品图片失败！原因：") + e.message(), MsgIcon::Warning);
    }
    if (!picture.isNull()) {
        m_hasPicture = true;
        // Scaled once to fit 480 x 320, not again on resizing: a 960 x 960 picture becomes 320 x
        // 320.
        m_image->setPixmap(picture.scaled(480, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void installPlainMasterDataPickers()
{
    installPlainPickerWindows();
    PickerWindows& windows = PickerWindows::global();
    installPlainPickers(windows);
    // Only an empty slot is filled here, whereas registerMatchAndPictureWindows assigns its slots
    // without looking.
    if (!windows.goodsPicture) {
        windows.goodsPicture = [](const PickerContext& ctx, const QString& goods) {
            GoodsPictureDialog dialog(ctx, goods);
            dialog.exec();
        };
    }
}

} // namespace lc
