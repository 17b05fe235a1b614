#include "authoring/projectmark.h"

#include "platform/filelock.h"
#include "platform/fileops.h"

#include <QThread>

ProjectMark::ProjectMark(const QString &appDir) : m_appDir(appDir) {}

ProjectMark::~ProjectMark() = default;

QString ProjectMark::open(const QString &projectDir)
{
    m_mark.reset();
    m_project = projectDir;
    // Marked by the folder itself, outside every project folder, in a hidden
    // folder of the app folder that is no project.
    platform::FolderId id;
    if (!platform::folderId(m_appDir + projectDir, &id))
        return QString();
    const QString marks = m_appDir + QStringLiteral(".open/");
    platform::createDir(marks);
    auto mark = std::make_unique<platform::FileLock>(marks + QStringLiteral("%1-%2").arg(id.device).arg(id.inode));
    // Another window's shared hold keeps an exclusive one from being taken.
    const platform::FileLock::Result alone = mark->tryLock(true);
    if (alone == platform::FileLock::Result::Failed)
        return QString();
    // A window that has just taken the exclusive hold turns it into a shared one at once.
    for (int tries = 0; tries < 100 && mark->tryLock(false) != platform::FileLock::Result::Taken; ++tries)
        QThread::msleep(1);
    if (mark->held())
        m_mark = std::move(mark);
    if (alone != platform::FileLock::Result::Busy)
        return QString();
    return QStringLiteral("Another FENNICK window has the project \"%1\" open too. Changing the same node in both "
                          "windows keeps only one window's changes. Before writing over a file that the other window "
                          "changed since it was read here, FENNICK asks whether to replace a page; an index is not "
                          "saved and no items are inserted, deleted or moved: the index is shown as it now is, and "
                          "changes made to its text here are lost.")
        .arg(projectDir.chopped(1));
}
