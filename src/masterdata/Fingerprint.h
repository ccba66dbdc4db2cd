#pragma once
// The exchange with the external fingerprint program. The program is never
// talked to directly: it is started with "1" (enrol) or "2" (verify), waited
// for (with a time limit and a progress that may cancel), and the template
// goes through the text file Fingerprint.dat beside it: before verifying its
// first line is the stored template; after either run its first line is the
// program's answer. An answer counts only when the program wrote it in this
// run (a file left from an earlier run never does).

#include <QString>

#include <functional>

namespace lc {

class Interaction;
class IniFile;
class ProgramHome;

namespace db {
class Database;
}

// Where the program is and how long it may take: Default.ini [Fingerprint]
// Program (a path; relative paths are taken in the program home; default
// "Fingerprint/Fingerprint") and TimeOut (seconds, default 60, at least 1).
struct FingerprintSettings {
    QString program;
    int timeoutSeconds = 60;
    // Fingerprint.dat in the program's folder.
    QString exchangeFile() const;
};
FingerprintSettings fingerprintSettings(const IniFile& defaultIni, const ProgramHome& home);

// What the waiting window is told while the program runs: begin() once,
// then stillWaiting() every few milliseconds until the program ends (false =
// the user cancelled), then end().
class FingerprintProgress {
public:
    virtual ~FingerprintProgress() = default;
    virtual void begin(const QString& text) = 0;
    virtual bool stillWaiting() = 0;
    virtual void end() = 0;
};

enum class FingerprintOutcome {
    Done,           // enrolled (template set) or verified as matching
    NoMatch,        // verified: the finger does not match
    NotEnrolled,    // verify: the stored template is too short
    ProgramMissing, // the program file does not exist
    Failed,         // it could not start, crashed or ended with an error code
    TimedOut,       // it did not end in time (it was stopped)
    Cancelled,      // the user stopped the wait
    NoAnswer,       // it ended without writing an answer (or a short one)
};

struct FingerprintResult {
    FingerprintOutcome outcome = FingerprintOutcome::Failed;
    QString fingerprint; // enrolment: the new template
    bool ok() const { return outcome == FingerprintOutcome::Done; }
};

class FingerprintExchange {
public:
    FingerprintExchange(FingerprintSettings settings, Interaction& ui, FingerprintProgress* progress = nullptr);

    // EnrollFingerprint: an answer longer than 10 characters is the new
    // template. Every failure is reported to the user ("[…]文件不存在！",
    // the time-out, no answer) except NoMatch, which the caller words.
    FingerprintResult enroll();
    // VerifyFingerprint: a stored template of 9 characters or fewer gives
    // "请先在[基础资料-员工资料]中注册指纹信息！"; a match is an answer
    // whose 4th character is "1".
    FingerprintResult verify(const QString& fingerprint);

private:
    // Runs the program with `argument`; on success the first line of the
    // exchange file as the program left it, which must differ from `written`
    // (what was in the file before the run; empty: there was no file).
    FingerprintResult run(const QString& argument, const QString& written, QString& answer);
    void warn(const QString& text);

    FingerprintSettings m_settings;
    Interaction& m_ui;
    FingerprintProgress* m_progress;
};

// Stores an enrolled template in the employee's row (BM_YG.Fingerprint);
// false when there is no such employee.
bool storeEmployeeFingerprint(db::Database& db, const QString& employee, const QString& fingerprint);

} // namespace lc
