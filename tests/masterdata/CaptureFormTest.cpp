// The capture window fed by a test frame source: 640x480 is chosen when the
// camera offers it; saving before a picture was taken does nothing; a failed
// grab says "拍照片失败" and keeps the shown picture; the picture is stored as
// JPEG in PIC (database mode) or in the chosen file, named bare in the
// Picture folder, with JPEG data even under a ".bmp" name (file mode); a
// cancelled save dialog writes nothing. The goods picture window opens it
// from "拍摄图片[&F]" (SPTZ needed) and says so when there is no camera. Screenshots go to
// LANCHUAN_SHOTS when it is set.
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "masterdata/forms/CaptureForm.h"
#include "masterdata/forms/ShowMatchForms.h"
#include "platform/IniFile.h"
#include "support/ModalSteps.h"
#include "support/SeedRows.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace lc;

namespace {

void shoot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("LANCHUAN_SHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name));
}

// Frames handed out one per grab; none left: the grab fails.
class TestFrameSource : public FrameSource {
public:
    explicit TestFrameSource(QStringList cameras) : m_cameras(std::move(cameras)) {}
    QStringList devices() const override { return m_cameras; }
    QList<QSize> resolutions(int device) const override
    {
        return device < 0 ? QList<QSize>{} : QList<QSize>{{1280, 720}, {640, 480}, {320, 240}};
    }
    void start(int device, const QSize& resolution) override
    {
        started = {device, resolution};
        if (!frames.isEmpty())
            Q_EMIT previewFrame(frames.first());
    }
    void stop() override { started.first = -1; }
    void grab() override
    {
        if (frames.isEmpty())
            Q_EMIT grabFailed();
        else
            Q_EMIT frameGrabbed(frames.takeFirst());
    }

    QList<QImage> frames;
    QPair<int, QSize> started{-1, {}};

private:
    QStringList m_cameras;
};

QImage frame(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawRect(w / 4, h / 4, w / 2, h / 2);
    p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, QStringLiteral("G1"));
    return image;
}

class CaptureFormTest : public test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        db().exec(QStringLiteral("delete from SP_PIC"));
        test::addGoods(db(), QStringLiteral("G1"), QStringLiteral("手机1"), {{QStringLiteral("JLDW"), QStringLiteral("台")}});
    }
    void TearDown() override { setFrameSourceFactory({}); }
    PickerContext ctx() { return {db(), dm->state(), ui, nullptr}; }
    QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }
    QString fileName() { return db().scalar(QStringLiteral("select FileName from SP_PIC where SPBM='G1'")).toString(); }

    TestFrameSource source{{QStringLiteral("USB Camera")}};
};

} // namespace

TEST_F(CaptureFormTest, DatabaseModeStoresTheTakenPictureAsJpeg)
{
    dm->state().pictureStorage = 0;
    const PickerContext c = ctx();
    source.frames = {frame(640, 480, Qt::darkBlue), frame(640, 480, Qt::darkRed)};
    TFormCapture w(*dm, c, QStringLiteral("G1"), source);
    w.show();
    EXPECT_EQ(source.started.first, 0);
    EXPECT_EQ(source.started.second, QSize(640, 480)); // preferred over the first offered
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("VideoSource"))->currentText(), QStringLiteral("USB Camera"));

    // Nothing taken yet: saving does nothing.
    EXPECT_FALSE(w.savePicture());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 0);
    EXPECT_TRUE(ui.shown().isEmpty());

    button(&w, "BitBtn11")->click();
    ASSERT_TRUE(w.hasPicture());
    button(&w, "BitBtn11")->click(); // the second frame replaces the first
    shoot(&w, QStringLiteral("capture-photo.png"));

    // A failed grab says so and keeps the picture.
    button(&w, "BitBtn11")->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("拍照片失败"));
    EXPECT_TRUE(w.hasPicture());

    button(&w, "BitBtn12")->click();
    EXPECT_TRUE(w.saved());
    db::Query q = db().query(QStringLiteral("select PIC, FileName from SP_PIC where SPBM=?"), {QStringLiteral("G1")});
    ASSERT_TRUE(q.next());
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(q.bytes(QStringLiteral("PIC")), "JPG"));
    EXPECT_EQ(stored.size(), QSize(640, 480));
    EXPECT_GT(qRed(stored.pixel(5, 5)), 100); // the second frame
    EXPECT_LT(qBlue(stored.pixel(5, 5)), 60);
}

TEST_F(CaptureFormTest, FileModeWritesJpegToTheChosenFile)
{
    dm->state().pictureStorage = 1;
    const PickerContext c = ctx();
    source.frames = {frame(320, 240, Qt::darkGreen)};
    TFormCapture w(*dm, c, QStringLiteral("G1"), source);
    button(&w, "BitBtn11")->click();

    // Cancelled: nothing written.
    QString proposed;
    w.setSaveFileChooser([&proposed](const QString& p) {
        proposed = p;
        return QString();
    });
    EXPECT_FALSE(w.savePicture());
    const QString folder = dm->home().path(QStringLiteral("Picture"));
    EXPECT_EQ(proposed, QDir(folder).filePath(QStringLiteral("G1.jpg")));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 0);

    // In the Picture folder, a ".bmp" name still holds JPEG data, named bare.
    const QString bmp = QDir(folder).filePath(QStringLiteral("G1.bmp"));
    w.setSaveFileChooser([bmp](const QString&) { return bmp; });
    ASSERT_TRUE(w.savePicture());
    QFile f(bmp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("\xFF\xD8"));
    EXPECT_EQ(QImage::fromData(data).size(), QSize(320, 240));
    EXPECT_EQ(fileName(), QStringLiteral("G1.bmp"));

    // Elsewhere the full path is kept.
    QTemporaryDir other;
    const QString outside = other.filePath(QStringLiteral("g1.jpg"));
    w.setSaveFileChooser([outside](const QString&) { return outside; });
    ASSERT_TRUE(w.savePicture());
    EXPECT_EQ(fileName(), outside);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC")).toInt(), 1);
}

TEST_F(CaptureFormTest, StretchIsRememberedInDefaultIni)
{
    dm->defaultIni().writeBool(QStringLiteral("Public"), QStringLiteral("Capture_Stretch"), true);
    const PickerContext c = ctx();
    TFormCapture w(*dm, c, QStringLiteral("G1"), source);
    auto* stretch = w.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    EXPECT_TRUE(stretch->isChecked());
    stretch->click();
    EXPECT_FALSE(dm->defaultIni().readBool(QStringLiteral("Public"), QStringLiteral("Capture_Stretch"), true));
}

TEST_F(CaptureFormTest, PictureWindowTakesThePictureThroughTheCamera)
{
    dm->state().pictureStorage = 0;
    setFrameSourceFactory([](QObject*) {
        auto s = std::make_unique<TestFrameSource>(QStringList{QStringLiteral("USB Camera")});
        s->frames = {frame(640, 480, Qt::darkCyan)};
        return s;
    });
    const PickerContext c = ctx();
    TFormShowPicture w(*dm, c, QStringLiteral("G1"));
    w.show();
    EXPECT_FALSE(w.hasPicture());
    QPushButton* camera = button(&w, "BitBtn1");
    ASSERT_TRUE(camera->isEnabled());
    test::whenShown<TFormCapture>([this](TFormCapture* cap) {
        button(cap, "BitBtn11")->click();
        shoot(cap, QStringLiteral("capture-window.png"));
        button(cap, "BitBtn12")->click();
        button(cap, "BitBtn13")->click();
    });
    camera->click();
    EXPECT_TRUE(w.hasPicture()); // shown at once
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SP_PIC where PIC is not null")).toInt(), 1);
    shoot(&w, QStringLiteral("capture-stored.png"));

    // Without SPTZ the capture window does not open.
    dm->state().loginName = QStringLiteral("clerk");
    ui.clear();
    camera->click(); // a modal window here would never close
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("没有"))) << ui.lastText().toStdString();
}

TEST_F(CaptureFormTest, NoCameraTheButtonSaysSo)
{
    setFrameSourceFactory([](QObject*) { return std::make_unique<TestFrameSource>(QStringList{}); });
    const PickerContext c = ctx();
    TFormShowPicture w(*dm, c, QStringLiteral("G1"));
    QPushButton* camera = button(&w, "BitBtn1");
    EXPECT_EQ(camera->text(), QStringLiteral("没有找到摄像头"));
    EXPECT_FALSE(camera->isEnabled());

    // The station's own cameras are asked without failing, whatever it has.
    setFrameSourceFactory({});
    TFormShowPicture real(*dm, c, QStringLiteral("G1"));
    EXPECT_EQ(button(&real, "BitBtn1")->isEnabled(), !makeCameraFrameSource()->devices().isEmpty());
}
