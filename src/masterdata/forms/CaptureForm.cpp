/*
 * Shows live camera frames, takes a still and stores it as the picture of one goods item. The
 * window talks only to a FrameSource: it asks for a start or a grab, and previews, stills and
 * failures come back as signals, so it does not depend on whether the answer arrives at once or
 * later. The camera source builds its Qt Multimedia pipeline once and swaps the camera in it on
 * each start. The last good still stays in memory until it is saved, either through the database
 * or as a file plus a stored name.
 */
#include "masterdata/forms/CaptureForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/db/DbError.h"
#include "masterdata/GoodsPictures.h"
#include "masterdata/JpegEncode.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include <QCamera>
#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>

namespace lc {

// --- the cameras --------------------------------------------------------------------

namespace {

// Holds the device list as read at construction; the device numbers passed to resolutions() and
// start() are indexes into it, so a camera plugged in later is not seen by this object.
class CameraFrameSource : public FrameSource {
public:
    // Only the device list is read here; the capture pipeline is built when a
    // camera starts, so a station without one never builds it.
    explicit CameraFrameSource(QObject* parent) : FrameSource(parent), m_cameras(QMediaDevices::videoInputs()) {}
    ~CameraFrameSource() override { stop(); }

    QStringList devices() const override
    {
        QStringList names;
        for (const QCameraDevice& d : m_cameras)
            names << d.description();
        return names;
    }
    QList<QSize> resolutions(int device) const override
    {
        QList<QSize> sizes;
        if (device < 0 || device >= m_cameras.size())
            return sizes;
        // A camera can offer one frame size in several formats, differing in pixel format or frame
        // rate, so each size is taken once.
        for (const QCameraFormat& f : m_cameras[device].videoFormats())
            if (!sizes.contains(f.resolution()))
                sizes << f.resolution();
        // Sizes are ordered by area: 1280x720 (921600 pixels) comes before 640x480 (307200).
        std::sort(sizes.begin(), sizes.end(),
                  [](const QSize& a, const QSize& b) { return a.width() * a.height() > b.width() * b.height(); });
        return sizes;
    }
    void start(int device, const QSize& resolution) override
    {
        // The running camera is released before the index is checked, so a start with an invalid
        // device leaves the source stopped.
        stop();
        if (device < 0 || device >= m_cameras.size())
            return;
        // The pipeline and its connections are made on the first start only; connecting again on
        // each start would deliver every frame several times.
        if (!m_session) {
            m_session = std::make_unique<QMediaCaptureSession>();
            m_capture = std::make_unique<QImageCapture>();
            m_sink = std::make_unique<QVideoSink>();
            m_session->setImageCapture(m_capture.get());
            m_session->setVideoSink(m_sink.get());
            connect(m_sink.get(), &QVideoSink::videoFrameChanged, this,
                    [this](const QVideoFrame& frame) { Q_EMIT previewFrame(frame.toImage()); });
            connect(m_capture.get(), &QImageCapture::imageCaptured, this,
                    [this](int, const QImage& image) { Q_EMIT frameGrabbed(image); });
            connect(m_capture.get(), &QImageCapture::errorOccurred, this, [this] { Q_EMIT grabFailed(); });
        }
        m_camera = std::make_unique<QCamera>(m_cameras[device]);
        // The first format of the wanted size is used. When none matches, as with an invalid size,
        // the camera keeps its default format.
        for (const QCameraFormat& f : m_cameras[device].videoFormats())
            if (f.resolution() == resolution) {
                m_camera->setCameraFormat(f);
                break;
            }
        m_session->setCamera(m_camera.get());
        m_camera->start();
    }
    void stop() override
    {
        if (!m_camera)
            return;
        m_camera->stop();
        // The session must let go of the camera before the camera object is deleted. The session,
        // still capture and sink stay for the next start.
        m_session->setCamera(nullptr);
        m_camera.reset();
    }
    void grab() override
    {
        // Having a camera implies that m_capture exists, because start() builds the pipeline
        // first; testing m_camera first therefore guards the call behind it. Stopped or not yet
        // ready, the request is answered with a failure instead of silence.
        if (!m_camera || !m_capture->isReadyForCapture()) {
            Q_EMIT grabFailed();
            return;
        }
        // capture() only begins the work and returns an id; the image follows through
        // imageCaptured, and a negative id means that none will come.
        if (m_capture->capture() < 0)
            Q_EMIT grabFailed();
    }

private:
    QList<QCameraDevice> m_cameras;
    // Destroyed in reverse: the session goes before what it uses.
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
};

// A static inside a function is built on first use, so the slot is ready whichever code asks for
// it first.
FrameSourceFactory& factorySlot()
{
    static FrameSourceFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<FrameSource> makeCameraFrameSource(QObject* parent)
{
    return std::make_unique<CameraFrameSource>(parent);
}

void setFrameSourceFactory(FrameSourceFactory factory)
{
    factorySlot() = std::move(factory);
}

std::unique_ptr<FrameSource> makeFrameSource(QObject* parent)
{
    return factorySlot() ? factorySlot()(parent) : makeCameraFrameSource(parent);
}

// --- the capture window -------------------------------------------------------------

namespace {
const QString kPublic = QStringLiteral("Public");
const QString kStretch = QStringLiteral("Capture_Stretch");
} // namespace

TFormCapture::TFormCapture(TFormDM& dm, const PickerContext& ctx, const QString& goods, FrameSource& source)
    : QDialog(ctx.owner), m_dm(dm), m_ctx(ctx), m_goods(goods), m_source(source)
{
    setWindowTitle(QStringLiteral("拍照(为了确保视频与照片一致，建议点击[视频格式]按钮，将图像分辨率设为640x480)"));
    auto* layout = new QVBoxLayout(this);

    // The camera and its frame size stand where the driver's format and
    // source dialogs were.
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("视频来源"), this));
    m_device = new QComboBox(this);
    m_device->setObjectName(QStringLiteral("VideoSource"));
    // The items are added before the change signal is connected, so selecting the first camera
    // here starts nothing; the constructor does that explicitly at its end.
    m_device->addItems(m_source.devices());
    choice->addWidget(m_device, 1);
    choice->addWidget(new QLabel(QStringLiteral("视频格式"), this));
    m_resolution = new QComboBox(this);
    m_resolution->setObjectName(QStringLiteral("VideoFormat"));
    choice->addWidget(m_resolution);
    layout->addLayout(choice);

    m_tabs = new QTabWidget(this);
    m_video = new QLabel(this);
    m_photo = new QLabel(this);
    for (QLabel* l : {m_video, m_photo}) {
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumSize(320, 240);
    }
    m_tabs->addTab(m_video, QStringLiteral("视频"));
    m_tabs->addTab(m_photo, QStringLiteral("照片"));
    layout->addWidget(m_tabs, 1);

    auto* bottom = new QHBoxLayout;
    m_stretch = new QCheckBox(QStringLiteral("照片自动缩放"), this);
    m_stretch->setObjectName(QStringLiteral("CheckBox1"));
    // Set before the toggled connection exists, so reading the setting does not write it straight
    // back.
    m_stretch->setChecked(m_dm.defaultIni().readBool(kPublic, kStretch, false));
    bottom->addWidget(m_stretch);
    bottom->addStretch(1);
    auto* take = new QPushButton(QStringLiteral("拍照(&C)"), this);
    take->setObjectName(QStringLiteral("BitBtn11"));
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BitBtn12"));
    auto* exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("BitBtn13"));
    for (QPushButton* b : {take, save, exit}) {
        // Keeps Enter from pressing one of these buttons, which a dialog would otherwise do.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(take, &QPushButton::clicked, this, &TFormCapture::takePicture);
    connect(save, &QPushButton::clicked, this, [this] { savePicture(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_stretch, &QCheckBox::toggled, this, [this](bool on) {
        m_dm.defaultIni().writeBool(kPublic, kStretch, on);
        // The photo is drawn again from the stored picture, so switching the scaling never needs a
        // new shot.
        showPhoto();
    });
    connect(m_device, &QComboBox::currentIndexChanged, this, [this] {
        fillResolutions();
        restart();
    });
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &TFormCapture::restart);
    // The preview is always fitted to its label; the check box governs the photo only.
    connect(&m_source, &FrameSource::previewFrame, this,
            [this](const QImage& frame) { showFrame(m_video, frame, true); });
    connect(&m_source, &FrameSource::frameGrabbed, this, [this](const QImage& frame) {
        // An empty frame counts as a failed shot and leaves the previous picture in place, still
        // ready to be saved.
        if (frame.isNull()) {
            m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("拍照片失败"), MsgIcon::Warning);
            return;
        }
        m_picture = frame;
        showPhoto();
        m_tabs->setCurrentWidget(m_photo);
    });
    connect(&m_source, &FrameSource::grabFailed, this,
            [this] { m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("拍照片失败"), MsgIcon::Warning); });

    m_chooseSaveFile = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("保存照片"), proposed,
                                            QStringLiteral("JPEG Image File (*.jpg);;Bitmaps (*.bmp)"));
    };
    // Runs after all connections are made, so the first frames or a failure already have a
    // receiver.
    fillResolutions();
    restart();
    resize(560, 460);
}

TFormCapture::~TFormCapture()
{
    // The source is only referenced and outlives the window. Disconnecting before the stop keeps a
    // late signal from reaching a window that is being destroyed.
    m_source.disconnect(this);
    m_source.stop();
}

void TFormCapture::fillResolutions()
{
    // Clearing and refilling the box would change its index and restart the camera each time. With
    // the signals blocked, the callers restart it once, after the final choice is made.
    const QSignalBlocker block(m_resolution);
    m_resolution->clear();
    for (const QSize& s : m_source.resolutions(m_device->currentIndex()))
        m_resolution->addItem(QStringLiteral("%1x%2").arg(s.width()).arg(s.height()), s);
    // 640x480 keeps the preview and the picture alike.
    const int vga = m_resolution->findData(QSize(640, 480));
    // Without a 640x480 entry the box stays on its first item, the largest size the camera source
    // lists.
    if (vga >= 0)
        m_resolution->setCurrentIndex(vga);
}

void TFormCapture::restart()
{
    // Without a camera the index is -1 and nothing starts. A camera that lists no sizes gives an
    // invalid QSize, which leaves the choice of format to the source.
    if (m_device->currentIndex() >= 0)
        m_source.start(m_device->currentIndex(), m_resolution->currentData().toSize());
}

void TFormCapture::takePicture()
{
    m_source.grab();
}

void TFormCapture::showFrame(QLabel* label, const QImage& image, bool stretch)
{
    if (image.isNull()) {
        label->setPixmap(QPixmap());
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // The aspect ratio is kept: a 640x480 frame in a 500x300 label is scaled by 0.625 to 400x300.
    // Unscaled, the pixmap keeps its full size.
    if (stretch)
        pixmap = pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(pixmap);
}

void TFormCapture::showPhoto()
{
    showFrame(m_photo, m_picture, m_stretch->isChecked());
}

// Each early return means nothing was recorded for the goods item and m_saved keeps its value, so
// the user can try again with the same picture.
bool TFormCapture::savePicture()
{
    if (m_picture.isNull())
        return false;
    // Encoded before the storage mode is looked at, since both ways store the same bytes, and a
    // picture that cannot be encoded touches neither disk nor database.
    const QByteArray jpeg = encodeJpeg(m_picture, 75);
    if (jpeg.isEmpty()) {
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("图片无法保存为JPEG格式！"), MsgIcon::Warning);
        return false;
    }
    try {
        if (m_ctx.state.pictureStorage == 0) {
            if (!storePictureData(m_ctx.db, m_ctx.state, &m_ctx.ui, m_goods, jpeg))
                return false;
        } else {
            const QString folder = m_dm.home().path(QStringLiteral("Picture"));
            // The folder is created before the dialog opens so that the proposed path exists;
            // goods code A01 is proposed as A01.jpg in it.
            QDir().mkpath(folder);
            const QString path = m_chooseSaveFile ? m_chooseSaveFile(QDir(folder).filePath(m_goods + QStringLiteral(".jpg")))
                                                  : QString();
            // An empty path means the dialog was cancelled, which ends the save without a message.
            if (path.isEmpty())
                return false;
            // Whatever the name ends in, the file holds the JPEG data.
            try {
                // The file is written before its name is stored, so a failed write never leaves
                // the goods item naming a file that was not written.
                writeFileSafely(path, jpeg);
            } catch (const SafeWriteError& e) {
                m_ctx.ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
                return false;
            }
            // A file in the Picture folder is named bare, so every station finds it in its own folder.
            const QFileInfo info(path);
            // Only the Picture folder itself counts; a file in a folder below it is stored with
            // its absolute path.
            const bool inFolder = QDir(info.absolutePath()) == QDir(folder);
            if (!storePictureFile(m_ctx.db, m_ctx.state, &m_ctx.ui, m_goods,
                                  inFolder ? info.fileName() : info.absoluteFilePath()))
                return false;
        }
    } catch (const db::DbError& e) {
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("保存商品图片失败！原因：") + e.message(),
                         MsgIcon::Warning);
        return false;
    }
    m_saved = true;
    return true;
}

} // namespace lc
