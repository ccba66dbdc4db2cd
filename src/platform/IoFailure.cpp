/*
 * Turns failures reported by Qt objects into short Chinese messages and logs the original text.
 * Qt's error codes are coarse, so for files, programs and libraries the code first looks in
 * errorString() for the system's own error text and maps it back to an errno value. Where no known
 * text is found, or the code is precise enough, as for serial ports, pictures and XML, the
 * object's error() picks the words. The functions only read the object, so they have to be called
 * before another operation on it replaces its error.
 */
#include "platform/IoFailure.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QImageReader>
#include <QLibrary>
#include <QProcess>
#include <QSerialPort>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>

namespace lc {

namespace {

// `text` holds Qt's text `english`, as it stands or as Qt's own translation
// (installed at start) gives it.
bool holdsQtText(const QString& text, const char* english)
{
    // strerror() text comes in the encoding of the locale, hence fromLocal8Bit(). A substring is
    // enough, because Qt may put a prefix before it.
    if (text.contains(QString::fromLocal8Bit(english), Qt::CaseInsensitive))
        return true;
    // translate() returns the source text when no translation is installed; that case was tested
    // above already, so it is skipped.
    const QString translated = QCoreApplication::translate("QIODevice", english);
    return translated != QLatin1String(english) && text.contains(translated, Qt::CaseInsensitive);
}

// The error number whose system text `text` holds (Qt puts strerror's
// text, sometimes after a prefix such as "execve: "); 0 when none is known.
int systemErrorIn(const QString& text)
{
    // The order counts, since the first text contained wins. On Linux "No such device or address"
    // (ENXIO) contains "No such device" (ENODEV), so ENXIO is tried first. "Too many open files in
    // system" (ENFILE) is matched as EMFILE, which has the same words.
    static const int known[] = {ENOENT, ENOTDIR, EISDIR, EACCES, EPERM,  ENOSPC, EDQUOT, EROFS,  EIO,
                                EMFILE, ENFILE,  EFBIG,  ENAMETOOLONG, ELOOP, EBUSY, ETXTBSY, ENXIO,
                                ENODEV, ENOMEM,  ENOEXEC};
    for (const int e : known)
        if (holdsQtText(text, std::strerror(e)))
            return e;
    return 0;
}

// Gives an empty string for 0 and for numbers without words here; fileFailureText() takes that as
// the sign to go on to its next source.
QString wordsForSystemError(int error)
{
    switch (error) {
    case ENOENT: return QStringLiteral("文件不存在");
    case ENOTDIR: return QStringLiteral("路径中的文件夹不存在");
    case EISDIR: return QStringLiteral("这是一个文件夹，不是文件");
    case EACCES:
    case EPERM: return QStringLiteral("没有访问权限");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("磁盘空间已满");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case EIO: return QStringLiteral("磁盘读写错误");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EFBIG: return QStringLiteral("文件超出了允许的大小");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ELOOP: return QStringLiteral("路径中的快捷方式（符号链接）循环");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被使用");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    case ENOMEM: return QStringLiteral("内存不足");
    default: return {};
    }
}

void logFailure(const char* what, const QString& name, const QString& text)
{
    // Name and text are passed as arguments, so a '%' in a file name is not read as a format
    // directive.
    qWarning("lanchuan: %s %s: %s", what, qUtf8Printable(name), qUtf8Printable(text));
}

} // namespace

// Goes from the most exact source to the least: the system error in the text, Qt's own text for a
// folder, then the error category. A write that fails with "No space left on device" thus gives
// "磁盘空间已满" and not just "写入文件出错".
QString fileFailureText(const QFileDevice& file)
{
    const QString text = file.errorString();
    logFailure("file", file.fileName(), text);
    QString words = wordsForSystemError(systemErrorIn(text));
    // Qt's own text for a folder opened as a file.
    if (words.isEmpty() && holdsQtText(text, "file to open is a directory"))
        words = wordsForSystemError(EISDIR);
    if (!words.isEmpty())
        return words;
    // Reached only when the text held no known reason; these words name the operation that failed,
    // not its cause.
    switch (file.error()) {
    case QFileDevice::ReadError: return QStringLiteral("读取文件出错");
    case QFileDevice::WriteError: return QStringLiteral("写入文件出错");
    case QFileDevice::ResourceError: return QStringLiteral("系统资源不足（磁盘可能已满）");
    case QFileDevice::OpenError: return QStringLiteral("无法打开文件");
    case QFileDevice::RemoveError: return QStringLiteral("无法删除文件");
    case QFileDevice::RenameError: return QStringLiteral("无法给文件改名");
    case QFileDevice::CopyError: return QStringLiteral("无法复制文件");
    case QFileDevice::ResizeError: return QStringLiteral("无法改变文件的大小");
    case QFileDevice::PermissionsError: return QStringLiteral("无法改变文件的权限");
    case QFileDevice::TimeOutError: return QStringLiteral("操作文件超时");
    default: return QStringLiteral("操作文件出错");
    }
}

QString processFailureText(const QProcess& process)
{
    const QString text = process.errorString();
    logFailure("program", process.program(), text);
    switch (process.error()) {
    case QProcess::FailedToStart:
        // FailedToStart covers many causes, so the text decides: "execve: No such file or
        // directory" contains the text of ENOENT and gives "找不到程序". wordsForSystemError() is not
        // used here, as its words speak of files and not of programs.
        switch (systemErrorIn(text)) {
        case ENOENT:
        case ENOTDIR: return QStringLiteral("找不到程序");
        case EACCES:
        case EPERM: return QStringLiteral("程序没有运行权限");
        case ENOMEM: return QStringLiteral("内存不足，程序无法启动");
        default: return QStringLiteral("程序无法启动");
        }
    // From here on the category says enough and the text goes to the log only.
    case QProcess::Crashed: return QStringLiteral("程序异常结束");
    case QProcess::Timedout: return QStringLiteral("程序没有响应");
    case QProcess::WriteError: return QStringLiteral("无法向程序传送数据");
    case QProcess::ReadError: return QStringLiteral("无法读取程序的输出");
    default: return QStringLiteral("程序运行出错");
    }
}

QString serialPortFailureText(const QSerialPort& port)
{
    logFailure("serial port", port.portName(), port.errorString());
    // Each choice contains %1, which the return statement fills with the port name; a new case
    // needs the placeholder too.
    QString words;
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError: words = QStringLiteral("串口[%1]不存在"); break;
    // Qt reports a port held by another program and missing rights with the same code, so the
    // words name both.
    case QSerialPort::PermissionError: words = QStringLiteral("串口[%1]正被其他程序使用，或者没有使用权限"); break;
    case QSerialPort::OpenError: words = QStringLiteral("串口[%1]已经打开"); break;
    case QSerialPort::NotOpenError: words = QStringLiteral("串口[%1]没有打开"); break;
    case QSerialPort::WriteError: words = QStringLiteral("向串口[%1]发送数据出错"); break;
    case QSerialPort::ReadError: words = QStringLiteral("从串口[%1]读取数据出错"); break;
    case QSerialPort::ResourceError: words = QStringLiteral("串口[%1]的设备已经断开"); break;
    case QSerialPort::UnsupportedOperationError: words = QStringLiteral("串口[%1]不支持这样的设置"); break;
    case QSerialPort::TimeoutError: words = QStringLiteral("串口[%1]的设备没有响应"); break;
    default: words = QStringLiteral("串口[%1]出错"); break;
    }
    return words.arg(port.portName());
}

QString libraryFailureText(const QLibrary& library)
{
    const QString text = library.errorString();
    logFailure("library", library.fileName(), text);
    const int error = systemErrorIn(text);
    // Only a missing file has words of its own; other causes share the general message, and the
    // loader's reason stays in the log.
    if (error == ENOENT)
        return QStringLiteral("找不到动态库[%1]").arg(library.fileName());
    return QStringLiteral("无法加载动态库[%1]").arg(library.fileName());
}

QString imageFailureText(const QImageReader& reader)
{
    // The file name is empty when the reader was given a device instead of a file, so the log line
    // then has only the reason.
    logFailure("picture", reader.fileName(), reader.errorString());
    switch (reader.error()) {
    case QImageReader::FileNotFoundError: return QStringLiteral("文件不存在");
    case QImageReader::DeviceError: return QStringLiteral("无法读取文件");
    case QImageReader::UnsupportedFormatError: return QStringLiteral("不是可以识别的图片格式");
    case QImageReader::InvalidDataError: return QStringLiteral("图片数据已损坏");
    default: return QStringLiteral("无法读取图片");
    }
}

QString xmlFailureText(const QXmlStreamReader& xml)
{
    // CustomError comes from raiseError(), whose text was written by the calling code; it is
    // passed on unchanged and not logged.
    if (xml.error() == QXmlStreamReader::CustomError)
        return xml.errorString();
    // The stream reader knows no file name, so the line number stands in its place in the log.
    logFailure("XML", QStringLiteral("line %1").arg(xml.lineNumber()), xml.errorString());
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("内容不完整");
    case QXmlStreamReader::UnexpectedElementError: return QStringLiteral("出现了不应有的元素");
    // Takes in NotWellFormedError, the general syntax error.
    default: return QStringLiteral("XML格式不正确");
    }
}

} // namespace lc
