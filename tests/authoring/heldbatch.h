#pragma once

#include "appfolder.h"
#include "bytes.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

// An app folder whose batches are held while a test acts during them: its
// ren.pif waits until the gate file exists (half a minute at most), then does
// `then`, by default what the real starter does: the interpreter beside it
// runs the batch. The gate opens at the latest when the fixture goes, so that
// no batch outlives the test.
struct HeldBatches {
    static QByteArray runInterpreter()
    {
        return "exec \"${0%/*}/batchrun\" \"${0%/*}/ren.bat\" \"${0%/*}/ren.log\"\n";
    }

    explicit HeldBatches(const AppFolder &app, const QByteArray &then = runInterpreter())
        : gate(app.file(QStringLiteral("gate")))
    {
        const QString pif = app.file(QStringLiteral("ren.pif"));
        app.put(QStringLiteral("ren.pif"), "#!/bin/sh\ni=0\nwhile [ ! -e '" + QFile::encodeName(gate) +
                                               "' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n" + then);
        QVERIFY(QFile::setPermissions(pif, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    ~HeldBatches() { open(); }
    HeldBatches(const HeldBatches &) = delete;
    HeldBatches &operator=(const HeldBatches &) = delete;

    // Lets the batches go.
    void open() const { testfiles::write(gate, QByteArray()); }

    const QString gate;
};
