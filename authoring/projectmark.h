#pragma once

#include <QString>

#include <memory>

namespace platform {
class FileLock;
}

// A window's mark on the project it has open, so that a second window that
// opens the same project can warn. The marks lie in the hidden folder ".open/"
// of the app folder, one per project folder, never in a project folder (those
// are handed on); every window holds a shared lock on the mark of its project.
class ProjectMark {
public:
    // appDir: the app folder, ending in "/".
    explicit ProjectMark(const QString &appDir);
    ~ProjectMark();
    ProjectMark(const ProjectMark &) = delete;
    ProjectMark &operator=(const ProjectMark &) = delete;

    // Gives up the mark on the project marked before and marks projectDir
    // (ending in "/") as open here. Returns the warning to show when another
    // window has it open too, else an empty text. A project that cannot be
    // marked is left unmarked, without a word.
    QString open(const QString &projectDir);

    // The project last given to open(); empty before.
    const QString &project() const { return m_project; }

private:
    QString m_appDir;
    QString m_project;
    std::unique_ptr<platform::FileLock> m_mark;
};
