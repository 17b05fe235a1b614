#pragma once

// What the tests of the viewer's form share: the viewer's own folder, made
// anew in a temporary folder for each test function, files put into it, the
// form opened on it, and the titles a list shows.

#include "viewer/quorvel1.h"

#include "platform/appenv.h"
#include "bytes.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using quorvel::TForm1;

// The titles as a list view shows them, read through its model.
inline QStringList rowsOf(const QAbstractItemView *view)
{
    QStringList rows;
    const QAbstractItemModel *m = view->model();
    for (int i = 0; i < m->rowCount(); ++i)
        rows << m->index(i, 0).data().toString();
    return rows;
}

// A base of the test class besides QObject; its init() and cleanup() call
// makeFolder() and removeFolder().
class ViewerFolder {
protected:
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_exe; // the viewer's own folder, ending in "/"

    void makeFolder()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_exe = m_tmp->path() + "/app/";
        QVERIFY(QDir().mkpath(m_exe));
        platform::clearEndRequestForTesting();
    }

    void removeFolder()
    {
        platform::clearEndRequestForTesting();
        m_tmp.reset();
    }

    void put(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_exe + name;
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY2(testfiles::write(path, bytes), qPrintable(path));
    }

    std::unique_ptr<TForm1> open(const QStringList &params = {})
    {
        auto form = std::make_unique<TForm1>(m_exe, params);
        form->show();
        return form;
    }
};
