// Started by the tests that launch programs (as itself, or staged as the viewer).
// Writes its arguments, current folder and process facts to the file named by
// FENNICK_RECORD, one "key=value" a line.
// FENNICK_RECORD_GATE: wait until that file exists before writing and ending.
// FENNICK_RECORD_EXIT: the exit code to end with.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (const char *gate = std::getenv("FENNICK_RECORD_GATE")) {
        struct stat st;
        const struct timespec tick = {0, 5 * 1000 * 1000};
        for (int i = 0; i < 12000 && ::stat(gate, &st) != 0; ++i) // gives up after about a minute
            ::nanosleep(&tick, nullptr);
    }

    const char *out = std::getenv("FENNICK_RECORD");
    if (out && *out) {
        char cwd[PATH_MAX] = {};
        char exe[PATH_MAX] = {};
        if (!::getcwd(cwd, sizeof cwd))
            cwd[0] = 0;
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        exe[n > 0 ? n : 0] = 0;

        // Written beside the target and renamed, so a reader never sees half.
        const std::string tmp = std::string(out) + ".part";
        if (FILE *f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "cwd=%s\nexe=%s\nsid=%ld\nppid=%ld\nnice=%d\n", cwd, exe, long(::getsid(0)),
                         long(::getppid()), ::getpriority(PRIO_PROCESS, 0));
            for (int i = 0; i < argc; ++i)
                std::fprintf(f, "arg=%s\n", argv[i]);
            std::fclose(f);
            std::rename(tmp.c_str(), out);
        }
    }

    const char *code = std::getenv("FENNICK_RECORD_EXIT");
    return code ? std::atoi(code) : 0;
}
