#pragma once

#include <QString>

class QFileDevice;
class QImageReader;
class QLibrary;
class QProcess;
class QSerialPort;
class QXmlStreamReader;

namespace lc {

// The program's words for a failure that Qt reports in the system's own
// (English) text: "文件不存在", "磁盘空间已满", "找不到程序", ... Each is
// called after the failure, reads the object's error() and the system's
// reason in its errorString(), and writes that text to the log (qWarning,
// "lanchuan:"); windows and exceptions carry only the words.

// A file that could not be opened, read or written: what went wrong, without
// the file's name ("文件不存在", "这是一个文件夹，不是文件").
QString fileFailureText(const QFileDevice& file);
// A child program that could not be started, crashed or stopped answering
// ("找不到程序", "程序异常结束").
QString processFailureText(const QProcess& process);
// A serial port that could not be opened or used, naming the port
// ("串口[/dev/ttyS9]不存在").
QString serialPortFailureText(const QSerialPort& port);
// A library that could not be loaded, naming its file.
QString libraryFailureText(const QLibrary& library);
// A picture that could not be read ("图片数据已损坏").
QString imageFailureText(const QImageReader& reader);
// A document that is not well-formed XML ("XML格式不正确", "内容不完整");
// a failure the reader's user raised itself is its own text.
QString xmlFailureText(const QXmlStreamReader& xml);

} // namespace lc
