#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace platform {
class ProcessWatch;
}

enum TPriorClass : std::uint8_t { pcHigh, pcIdle, pcNormal, pcRealtime };
enum TLangType : std::uint8_t { ltFrench, ltEnglish, ltItalian };
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };

// Failures of the launcher. The message is ready to be shown to the user.
class EAppExec : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit EAppExec(const QString &message) : std::runtime_error(message.toUtf8().toStdString()) {}
};

// The current folder could not be changed to ExePath; nothing was started.
class EAppExecChDir : public EAppExec {
public:
    using EAppExec::EAppExec;
};

// The program could not be started, or its end could not be waited for.
class EAppExecWinExec : public EAppExec {
public:
    using EAppExec::EAppExec;
};

// Process launcher component: the caller sets the program, its parameters,
// the folder to start in and the priority, then calls Execute.
class TAppExec : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ChangeDir READ ChangeDir WRITE setChangeDir)
    Q_PROPERTY(int ErrNo READ ErrNo)
    Q_PROPERTY(QString ExeName READ ExeName WRITE setExeName)
    Q_PROPERTY(QStringList ExeParams READ ExeParams WRITE setExeParams)
    Q_PROPERTY(QString ExePath READ ExePath WRITE setExePath)
    Q_PROPERTY(TLangType LangType READ LangType WRITE setLangType)
    Q_PROPERTY(TPriorClass PriorityClass READ PriorityClass WRITE setPriorityClass)
    Q_PROPERTY(bool Wait READ Wait WRITE setWait)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE setWindowState)

public:
    explicit TAppExec(QObject *owner = nullptr); // Create
    ~TAppExec() override;                        // Destroy

    // The system error code of the last failure, 0 after a start without
    // waiting, or the exit code of the last program waited for.
    qint32 ErrNo() const { return FErrNo; }

    QString ExeName() const { return FExeName; }
    void setExeName(const QString &value) { FExeName = value; }

    // Folder made current before the start. One trailing "/" is dropped,
    // except from "/" itself.
    QString ExePath() const { return FExePath; }
    void setExePath(const QString &value);

    // Parameters, one per entry. The list is the launcher's own: writing
    // copies the given entries into it.
    QStringList &ExeParams() { return FExeParams; }
    const QStringList &ExeParams() const { return FExeParams; }
    void setExeParams(const QStringList &value);

    // Language of the error texts. The texts are shared by every launcher of
    // the program: setting the language on one changes what all report.
    TLangType LangType() const { return FLangType; }
    void setLangType(TLangType value);

    // Kept for the started program's first window; ShowCmd follows it
    // (1 normal, 2 minimized, 3 maximized).
    TWindowState WindowState() const { return FWindowState; }
    void setWindowState(TWindowState value);
    quint16 ShowCmd() const { return FShowCmd; }

    bool ChangeDir() const { return FChangeDir; }
    void setChangeDir(bool value) { FChangeDir = value; }

    bool Wait() const { return FWait; }
    void setWait(bool value) { FWait = value; }

    TPriorClass PriorityClass() const { return FPriorityClass; }
    void setPriorityClass(TPriorClass value) { FPriorityClass = value; }

    // Starts the program; throws EAppExecChDir or EAppExecWinExec.
    void Execute();

    // The current language's text for ErrNo; empty for a code without one.
    QString GetErrorText() const;
    // The same lookup for any code.
    static QString ErrorTextFor(qint32 code);

    // The program that the last Execute started without waiting, to learn when
    // it has ended; null when there is none or the system cannot tell.
    std::unique_ptr<platform::ProcessWatch> TakeStartedProcess();

    // The longest command line that Execute passes on; the rest is dropped.
    static constexpr int MaxCommandLine = 255;

private:
    QString errorMessage(int sysErr) const;

    qint32 FErrNo = 32;
    QString FExeName;
    QString FExePath;
    QStringList FExeParams;
    TLangType FLangType = ltFrench;
    TWindowState FWindowState = wsNormal;
    quint16 FShowCmd = 1;
    bool FChangeDir = true;
    bool FWait = false;
    TPriorClass FPriorityClass = pcNormal;
    std::unique_ptr<platform::ProcessWatch> FStarted;
};
