/*
 * Builds a command line from a program name and parameters, starts it, if asked waits for its end,
 * and turns the resulting code into a text in one of three languages. Most setters just store what
 * a later call uses, while setLangType also refills the text table that all launchers share.
 * Execute leaves its outcome in FErrNo, which GetErrorText looks up through ErrorTextFor and
 * textIndex, and failures also leave as exceptions. The watch on a program started without waiting
 * stays in FStarted until TakeStartedProcess hands it over.
 */
#include "components/appexec.h"

#include "platform/process.h"

#include <QStringView>

namespace {

// Sixteen codes with a text of their own, plus one last entry for 32 and above. The rows below,
// the code list in textIndex and SharedTexts are matched by position, so a new text needs the same
// place in each of them; a row left too short still compiles, with null pointers at its end.
constexpr int TextCount = 17;

// The error texts of each language, in the order of the codes they belong to:
// 0, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21, and 32 or more.
const char16_t *const LanguageTexts[3][TextCount] = {
    {
        // ltFrench
        u"Système dépassé en capacité mémoire, exécutable corrompu, ou réallocations invalides", // 0
        u"Fichier non trouvé", // 2
        u"Chemin non trouvé", // 3
        u"Tentative de liaison dynamique à une tâche, ou erreur de partage, ou erreur de protection réseau", // 5
        u"Librairie nécessitant des segments de données séparés pour chaque tâche", // 6
        u"Mémoire insuffisante pour démarrer l'application", // 8
        u"Version de Windows incorrecte", // 10
        u"Exécutable invalide, application non Windows, ou erreur dans l'image du fichier .EXE", // 11
        u"Application écrite pour un système d'exploitation différent", // 12
        u"Application écrite pour MS-DOS 4.0", // 13
        u"Type d'exécutable inconnu", // 14
        u"Tentative de chargement d'une application en mode réel (développée pour une version antérieure de Windows)", // 15
        u"Tentative de chargement d'une seconde instance d'un exécutable contenant plusieurs segments de données non marqués en lecture seule", // 16
        u"Tentative de chargement d'un exécutable compressé. Le fichier doit être décompressé avant de pouvoir être chargé", // 19
        u"Fichier Dynamic-link library (DLL) invalide. Une des DLLs requises pour exécuter cette application est corrompue", // 20
        u"Application nécessitant des extensions 32-bit", // 21
        u"Pas d'erreur", // 32
    },
    {
        // ltEnglish
        u"System was out of memory, executable file was corrupt, or relocations were invalid", // 0
        u"File was not found", // 2
        u"Path was not found", // 3
        u"Attempt was made to dynamically link to a task, or there was a sharing or network-protection error", // 5
        u"Library required separate data segments for each task", // 6
        u"There was insufficient memory to start the application", // 8
        u"Windows version was incorrect", // 10
        u"Executable file was invalid. Either it was not a Windows application or there was an error in the .EXE image", // 11
        u"Application was designed for a different operating system", // 12
        u"Application was designed for MS-DOS 4.0", // 13
        u"Type of executable file was unknown", // 14
        u"Attempt was made to load a real-mode application (developed for an earlier version of Windows)", // 15
        u"Attempt to load second instance of an executable containing multiple data segments not marked read-only", // 16
        u"Attempt was made to load a compressed executable file. The file must be decompressed before it can be loaded", // 19
        u"Dynamic-link library (DLL) file was invalid. One of the DLLs required to run this application was corrupt", // 20
        u"Application requires 32-bit extensions", // 21
        u"No error", // 32
    },
    {
        // ltItalian
        u"Il sistema non dispone di memoria sufficiente, il file eseguibile e' danneggiato, od i riferimenti sono sbagliati", // 0
        u"File non trovato", // 2
        u"Path non trovato", // 3
        u"E' stato fatto un tentativo per collegarsi dinamicamente all'applicazione, o c'e' stato un errore di condivisione o di protezione della rete", // 5
        u"La libreria richiede segmenti di dati differenti per ogni copia dell'applicazione", // 6
        u"Non c'e' abbastanza memoria per lanciare l'applicazione", // 8
        u"Versione errata di Windows", // 10
        u"File eseguibile invalido. Potrebbe non essere un'applicazione per Windows o c'e' un errore nell'immagine .EXE ", // 11
        u"Applicazione destinata ad un sistema operativo differente", // 12
        u"Applicazione per MS-DOS 4.0", // 13
        u"File eseguibile di tipo sconosciuto", // 14
        u"E' stato fatto un tentativo per caricare l'applicazione di modalita' reale (sviluppata per le precedenti versioni di Windows)", // 15
        u"E' stato fatto un tentativo per caricare una seconda volta un eseguibile che contiene segmenti di dati multipli non marcati Sola Lettura", // 16
        u"E' stato fatto un tentativo per caricare un file eseguibile compresso. Il file deve essere decompresso prima di poter essere caricato", // 19
        u"La libreria DLL non e' valida. Una delle librerie DLL richieste dall'applicazione per poter girare e' danneggiata", // 20
        u"L'Applicazione richiede l'installazione delle estensioni a 32-Bit", // 21
        u"Nessun errore", // 32
    },
};

// The one table that every launcher of the program reports from.
QString SharedTexts[TextCount];

// Position of a code's text in a language's list; -1 for a code without one.
int textIndex(qint32 code)
{
    // The position in this list is the column in LanguageTexts: code 8 stands at position 5, where
    // each language has its text about insufficient memory.
    static const qint32 codes[TextCount - 1] = {0, 2, 3, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21};
    // Both 32 and StillActive (259) end here and give the last column, 16.
    if (code >= 32)
        return TextCount - 1;
    for (int i = 0; i < TextCount - 1; ++i)
        if (codes[i] == code)
            return i;
    // Gaps such as 1, 4 or 7 and negative codes arrive here; ErrorTextFor turns the -1 into an
    // empty string.
    return -1;
}

// What the system reports for a program that has not ended yet.
constexpr qint32 StillActive = 259;

// The first n characters of s; a character outside the BMP counts once and
// is never cut in half.
QString leftCharacters(const QString &s, int n)
{
    // units counts UTF-16 units, count counts characters; they drift apart by one for each
    // surrogate pair.
    int units = 0;
    for (int count = 0; units < s.size() && count < n; ++count) {
        // Both halves must be there to count as a pair, so a lone surrogate passes as one
        // character. With "a", a pair and "b", n = 2 moves units to 1 and then 3, which keeps the
        // pair whole.
        const bool pair = s.at(units).isHighSurrogate() && units + 1 < s.size() && s.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return s.left(units);
}

platform::ProcessPriority priorityFor(TPriorClass value)
{
    // pcNormal shares the final return with any value outside the enumeration, so an odd value
    // cast to TPriorClass starts the program at normal priority.
    switch (value) {
    case pcHigh: return platform::ProcessPriority::High;
    case pcIdle: return platform::ProcessPriority::Idle;
    case pcRealtime: return platform::ProcessPriority::Realtime;
    case pcNormal: break;
    }
    return platform::ProcessPriority::Normal;
}

} // namespace

TAppExec::TAppExec(QObject *owner) : QObject(owner)
{
    // This also refills the shared table, so creating a launcher switches the texts of the
    // existing ones to French, whatever language was set before.
    setLangType(ltFrench);
}

// Defined here and not in the header, because destroying FStarted needs the complete ProcessWatch
// type, which the header only declares.
TAppExec::~TAppExec() = default;

void TAppExec::setExePath(const QString &value)
{
    if (value == FExePath)
        return;
    FExePath = value;
    // The size test keeps "/" whole. Just one slash goes: "/data/" becomes "/data", but "/data//"
    // becomes "/data/".
    if (FExePath.size() > 1 && FExePath.endsWith(QLatin1Char('/')))
        FExePath.chop(1);
}

void TAppExec::setExeParams(const QStringList &value)
{
    FExeParams = value;
}

void TAppExec::setLangType(TLangType value)
{
    FLangType = value;
    // Guards the table index: a value past ltItalian takes the French row, although FLangType
    // keeps the value as given.
    const int lang = value <= ltItalian ? int(value) : int(ltFrench);
    for (int i = 0; i < TextCount; ++i)
        SharedTexts[i] = QStringView(LanguageTexts[lang][i]).toString();
}

void TAppExec::setWindowState(TWindowState value)
{
    if (value == FWindowState)
        return;
    // FShowCmd is derived here alone, so its initial 1 has to agree with the initial wsNormal; the
    // early return above relies on that.
    switch (value) {
    case wsNormal: FShowCmd = 1; break;
    case wsMinimized: FShowCmd = 2; break;
    case wsMaximized: FShowCmd = 3; break;
    }
    FWindowState = value;
}

std::unique_ptr<platform::ProcessWatch> TAppExec::TakeStartedProcess()
{
    // The move leaves FStarted null, so the caller becomes the owner and a second call gets null
    // until another start without waiting.
    return std::move(FStarted);
}

QString TAppExec::GetErrorText() const
{
    return ErrorTextFor(FErrNo);
}

QString TAppExec::ErrorTextFor(qint32 code)
{
    const int i = textIndex(code);
    return i < 0 ? QString() : SharedTexts[i];
}

QString TAppExec::errorMessage(int sysErr) const
{
    // The table's text says what failed in the launcher's words; the system's
    // own reason goes beside it, since the table has one text for many causes.
    const QString text = GetErrorText();
    // The reason comes from the raw system error, but the text above comes from FErrNo, so callers
    // must set FErrNo before they call this.
    const QString reason = platform::systemErrorText(sysErr);
    // Both values go in with one arg call, so a "%1" or "%2" inside the text is not taken for a
    // placeholder.
    return text.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(text, reason);
}

void TAppExec::Execute()
{
    // Entries are joined with single spaces and get no quotes: "prog" with "-a" and "b c" gives
    // "prog -a b c". Any quoting has to be in the entries already.
    QString commandLine = FExeName;
    for (const QString &param : FExeParams)
        commandLine += QLatin1Char(' ') + param;
    // The limit covers the program name too; of a line of 300 characters the last 45 are lost.
    commandLine = leftCharacters(commandLine, MaxCommandLine);

    // Comes before the start so that a bad folder stops everything. That exception leaves FErrNo
    // as the previous run set it, and a successful change of folder is not undone afterwards.
    if (FChangeDir && !FExePath.isEmpty()) {
        QString reason;
        if (!platform::changeCurrentDir(FExePath, &reason))
            throw EAppExecChDir(QStringLiteral("Cannot make \"%1\" the current folder: %2").arg(FExePath, reason));
    }

    FErrNo = 0;
    const platform::StartResult started = platform::startProcess(commandLine, priorityFor(FPriorityClass), FWait);
    if (started.error != 0) {
        // Set before the throw, since errorMessage picks the table text by FErrNo.
        FErrNo = platform::launchErrorCode(started.error);
        throw EAppExecWinExec(errorMessage(started.error));
    }
    if (!FWait) {
        // A negative pidfd means that there is no handle to watch. Either way the assignment
        // destroys a watch from an earlier start that nobody took.
        FStarted = started.pidfd >= 0 ? std::make_unique<platform::ProcessWatch>(started.pidfd) : nullptr;
        return;
    }

    // Handlers that run during the wait see the program as still running.
    FErrNo = StillActive;
    const platform::WaitResult ended = platform::waitForExit(started.pid);
    if (ended.error != 0) {
        FErrNo = platform::launchErrorCode(ended.error);
        throw EAppExecWinExec(errorMessage(ended.error));
    }
    // Replaces StillActive. A nonzero exit code is a result to be read from ErrNo and raises no
    // exception.
    FErrNo = ended.exitCode;
}
