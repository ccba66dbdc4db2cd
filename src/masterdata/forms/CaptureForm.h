#pragma once
#include <QDialog>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;

namespace lc {

class TFormDM;
struct PickerContext;

// Where the capture window's pictures come from: the station's cameras, or
// frames a test feeds. grab() answers with frameGrabbed or grabFailed, at
// once or later; previews arrive as previewFrame while started.
class FrameSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The cameras' names; empty when the station has none.
    virtual QStringList devices() const = 0;
    // The frame sizes a camera offers (largest first).
    virtual QList<QSize> resolutions(int device) const = 0;
    virtual void start(int device, const QSize& resolution) = 0;
    virtual void stop() = 0;
    virtual void grab() = 0;

Q_SIGNALS:
    void previewFrame(const QImage& frame);
    void frameGrabbed(const QImage& frame);
    void grabFailed();
};

// The cameras through Qt Multimedia (QCamera, QMediaCaptureSession,
// QImageCapture and a video sink for the preview).
std::unique_ptr<FrameSource> makeCameraFrameSource(QObject* parent = nullptr);

// The frame source the picture windows use; the cameras unless replaced
// (tests); an empty function restores the cameras.
using FrameSourceFactory = std::function<std::unique_ptr<FrameSource>(QObject* parent)>;
void setFrameSourceFactory(FrameSourceFactory factory);
std::unique_ptr<FrameSource> makeFrameSource(QObject* parent);

// Takes a picture of one goods item and stores it as JPEG (quality 75):
// into PIC when the station keeps pictures in the database, else into a
// file chosen in a save dialog whose name goes to FileName.
class TFormCapture : public QDialog {
    Q_OBJECT
public:
    TFormCapture(TFormDM& dm, const PickerContext& ctx, const QString& goods, FrameSource& source);
    ~TFormCapture() override;

    // "拍照(&C)": asks the source for a frame.
    void takePicture();
    // "保存(&S)": nothing before a picture was taken; true when stored.
    bool savePicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    bool saved() const { return m_saved; }
    // What the file mode's save dialog answers (the proposed path in, the
    // chosen one out, empty when cancelled); the dialog unless replaced.
    void setSaveFileChooser(std::function<QString(const QString&)> chooser) { m_chooseSaveFile = std::move(chooser); }

private:
    void fillResolutions();
    void restart();
    void showPhoto();
    void showFrame(QLabel* label, const QImage& image, bool stretch);

    TFormDM& m_dm;
    const PickerContext& m_ctx;
    QString m_goods;
    FrameSource& m_source;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_video = nullptr;
    QLabel* m_photo = nullptr;
    QComboBox* m_device = nullptr;
    QComboBox* m_resolution = nullptr;
    QCheckBox* m_stretch = nullptr;
    QImage m_picture;
    bool m_saved = false;
    std::function<QString(const QString&)> m_chooseSaveFile;
};

} // namespace lc
