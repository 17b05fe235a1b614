// Writes the folder that platform::executableDir() finds for it, as bytes, to
// the file named by its argument.
#include "platform/appenv.h"
#include "platform/nativename.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2)
        return 2;
    const QByteArray dir = platform::encodeNativeName(platform::executableDir());
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    const bool ok = std::fwrite(dir.constData(), 1, size_t(dir.size()), f) == size_t(dir.size());
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
