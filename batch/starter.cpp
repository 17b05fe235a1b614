// ren.pif: starts the renumbering batch ren.bat that lies beside this
// starter; the interpreter's report goes to ren.log beside it. Whatever
// follows on the command line (the launcher may pass the viewer's words) is
// ignored. A program rather than a script: no shell to start first.

#include "common/batchformat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // The folder this starter lies in: the system knows its file; its own
    // name may give no folder (started as ren.pif from its folder).
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
    if (n > 0 && size_t(n) < self.size())
        self.resize(size_t(n));
    else
        self = argc > 0 && argv[0] ? argv[0] : "";
    const size_t slash = self.rfind('/');
    const std::string here = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    const auto beside = [&here](std::string_view name) { return here + '/' + std::string(name); };
    const std::string interpreter = beside(batchformat::InterpreterName);
    const std::string batch = beside(batchformat::BatchName);
    const std::string report = beside(batchformat::ReportName);
    char *const args[] = {const_cast<char *>(interpreter.c_str()), const_cast<char *>(batch.c_str()),
                          const_cast<char *>(report.c_str()), nullptr};
    ::execv(interpreter.c_str(), args);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", std::string(batchformat::StarterName).c_str(), interpreter.c_str(),
                 std::strerror(errno));
    return 127;
}
