// Stands in for the viewer in the launching tests. Writes how it was started
// to the file named by FENNICK_STANDIN_RECORD: its own file, its current
// folder and its arguments, one "key=value" a line.
// FENNICK_STANDIN_GATE: waits until that file exists before writing, so a test
// can tell that the starter did not wait for it.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (const char *gate = std::getenv("FENNICK_STANDIN_GATE")) {
        struct stat st;
        const struct timespec tick = {0, 10 * 1000 * 1000};
        for (int i = 0; i < 3000 && ::stat(gate, &st) != 0; ++i) // gives up after about half a minute
            ::nanosleep(&tick, nullptr);
    }
    const char *out = std::getenv("FENNICK_STANDIN_RECORD");
    if (!out || !*out)
        return 0;
    char cwd[PATH_MAX] = {};
    char exe[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;

    // Written beside the target and renamed, so a reader never sees half.
    const std::string tmp = std::string(out) + ".part";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "exe=%s\ncwd=%s\n", exe, cwd);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "arg=%s\n", argv[i]);
    std::fclose(f);
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 1;
}
