/*
 * Enrols and verifies fingerprints by running an external program and trading one text file with
 * it. Both paths prepare that file, start the program through run with "1" or "2", and judge the
 * first line it leaves behind. run holds the shared part: start, wait with cancel and time limit,
 * exit check, reading the answer. The order matters, since only a file prepared beforehand lets
 * run tell a new answer from an old one. Saving the template to the employee is a separate step
 * for the caller.
 */
#include "masterdata/Fingerprint.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"
#include "platform/SafeWrite.h"
#include "platform/IoFailure.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace lc {

namespace {

const QString kSection = QStringLiteral("Fingerprint");

// The first line of a text file; empty when it cannot be read.
QString firstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readLine()).trimmed();
}

} // namespace

// The file lies beside the program, in the folder run also makes its working directory.
QString FingerprintSettings::exchangeFile() const
{
    return QFileInfo(program).absoluteDir().filePath(QStringLiteral("Fingerprint.dat"));
}

FingerprintSettings fingerprintSettings(const IniFile& defaultIni, const ProgramHome& home)
{
    FingerprintSettings s;
    QString program = defaultIni.readString(kSection, QStringLiteral("Program")).trimmed();
    if (program.isEmpty())
        program = QStringLiteral("Fingerprint/Fingerprint");
    // A relative path counts from the program home, not from the current directory.
    s.program = QDir::isAbsolutePath(program) ? program : home.path(program);
    // A time limit of 0 or below becomes one second.
    s.timeoutSeconds = qMax(1, defaultIni.readInteger(kSection, QStringLiteral("TimeOut"), 60));
    return s;
}

// progress may be null: the wait then shows nothing and cannot be cancelled.
FingerprintExchange::FingerprintExchange(FingerprintSettings settings, Interaction& ui, FingerprintProgress* progress)
    : m_settings(std::move(settings)), m_ui(ui), m_progress(progress)
{
}

void FingerprintExchange::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

// `written` is what the caller left in the exchange file, empty for none. `answer` means something
// only when the outcome is Done.
FingerprintResult FingerprintExchange::run(const QString& argument, const QString& written, QString& answer)
{
    FingerprintResult result;
    const QFileInfo program(m_settings.program);
    if (!program.isFile()) {
        warn(QStringLiteral("[") + program.fileName() + QStringLiteral("]文件不存在！"));
        result.outcome = FingerprintOutcome::ProgramMissing;
        return result;
    }
    const QString exchange = m_settings.exchangeFile();
    QProcess process;
    process.setProgram(program.absoluteFilePath());
    process.setArguments({argument});
    process.setWorkingDirectory(program.absolutePath());
    // Nothing is exchanged over the standard streams; the answer comes through the file alone.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000)) {
        warn(QStringLiteral("指纹程序无法启动！原因：") + processFailureText(process));
        result.outcome = FingerprintOutcome::Failed;
        return result;
    }
    if (m_progress)
        m_progress->begin(QStringLiteral("请按指纹程序的提示操作，完成后本窗口自动关闭……"));
    // Widened before multiplying, so a large number of seconds does not overflow an int.
    const QDeadlineTimer deadline(qint64(m_settings.timeoutSeconds) * 1000);
    bool cancelled = false;
    // Waiting in slices of 50 ms lets the cancel and the deadline be looked at between them. A
    // false return can also mean the program has already ended, hence the state check.
    while (!process.waitForFinished(50)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (m_progress && !m_progress->stillWaiting()) {
            cancelled = true;
            break;
        }
        if (deadline.hasExpired())
            break;
    }
    const bool finished = process.state() == QProcess::NotRunning;
    if (!finished) {
        // The loop was left with the program still running; it gets up to five seconds to
        // disappear after the kill.
        process.kill();
        process.waitForFinished(5000);
    }
    // Ended before any of the messages below, and on every path that began it.
    if (m_progress)
        m_progress->end();
    // A cancel is reported to the caller without a message.
    if (cancelled) {
        result.outcome = FingerprintOutcome::Cancelled;
        return result;
    }
    if (!finished) {
        warn(QStringLiteral("指纹程序在%1秒内没有结束，已被停止！").arg(m_settings.timeoutSeconds));
        result.outcome = FingerprintOutcome::TimedOut;
        return result;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        warn(QStringLiteral("指纹程序运行失败！"));
        result.outcome = FingerprintOutcome::Failed;
        return result;
    }
    // Only what this run wrote is an answer: the file was removed (enrol) or
    // holds the template (verify) before the program started.
    answer = QFile::exists(exchange) ? firstLine(exchange) : QString();
    // On a verify, an answer equal to `written` is the template itself, still untouched by the
    // program.
    if (answer.isEmpty() || answer == written) {
        warn(QStringLiteral("指纹程序没有返回结果！"));
        result.outcome = FingerprintOutcome::NoAnswer;
        return result;
    }
    result.outcome = FingerprintOutcome::Done;
    return result;
}

FingerprintResult FingerprintExchange::enroll()
{
    const QString exchange = m_settings.exchangeFile();
    // A leftover file could pass for a new template, so enrolment stops if it cannot be removed.
    if (QFile::exists(exchange) && !QFile::remove(exchange)) {
        warn(QStringLiteral("无法删除文件[") + exchange + QStringLiteral("]！"));
        return FingerprintResult{FingerprintOutcome::Failed, {}};
    }
    QString answer;
    FingerprintResult result = run(QStringLiteral("1"), QString(), answer);
    if (!result.ok())
        return result;
    // Eleven characters is the shortest template taken, which also clears the minimum of ten in
    // verify.
    if (answer.size() <= 10) {
        warn(QStringLiteral("指纹程序没有返回结果！"));
        return FingerprintResult{FingerprintOutcome::NoAnswer, {}};
    }
    result.fingerprint = answer;
    return result;
}

FingerprintResult FingerprintExchange::verify(const QString& fingerprint)
{
    // Trimmed because run compares it with a trimmed first line.
    const QString stored = fingerprint.trimmed();
    if (stored.size() <= 9) {
        warn(QStringLiteral("请先在[基础资料-员工资料]中注册指纹信息！"));
        return FingerprintResult{FingerprintOutcome::NotEnrolled, {}};
    }
    // Tested ahead of run so that no template is written when there is no program to read it.
    if (!QFileInfo(m_settings.program).isFile()) {
        warn(QStringLiteral("[") + QFileInfo(m_settings.program).fileName() + QStringLiteral("]文件不存在！"));
        return FingerprintResult{FingerprintOutcome::ProgramMissing, {}};
    }
    try {
        // The template is the employee's: the file is the user's alone.
        writeFileSafely(m_settings.exchangeFile(), (stored + QLatin1Char('\n')).toUtf8(), FileAccess::Private);
    } catch (const std::exception& e) {
        warn(db::failureText(e));
        return FingerprintResult{FingerprintOutcome::Failed, {}};
    }
    QString answer;
    FingerprintResult result = run(QStringLiteral("2"), stored, answer);
    if (!result.ok())
        return result;
    // The fourth character decides: "0001" matches, "0000" and "001" do not. The length test keeps
    // at(3) in range. No message is shown for a mismatch.
    if (answer.size() < 4 || answer.at(3) != QLatin1Char('1'))
        result.outcome = FingerprintOutcome::NoMatch;
    return result;
}

// True only when exactly one row was updated; an unknown employee code gives false.
bool storeEmployeeFingerprint(db::Database& db, const QString& employee, const QString& fingerprint)
{
    return db.exec(QStringLiteral("update BM_YG set Fingerprint=? where BM=?"), {fingerprint, employee}) == 1;
}

} // namespace lc
