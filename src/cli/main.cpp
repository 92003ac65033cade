// vorn-armour: the armour for scripts, mail filters and pipes.
#include <cstdio>
#include <exception>
#include <new>

#include "commands.h"
#include "io.h"
#include "options.h"
#include "vorn_version.h"

namespace {

// Prints "vorn-armour: " and the message on standard error and gives exit status 2, so each error
// path ends in one line.
int Fail(const char* message) {
    std::fprintf(stderr, "vorn-armour: %s\n", message);
    return vorn::cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorn::cli;
    // Every exception ends here with status 2. The statuses 0, 1 and 3 come only from the
    // commands' return values.
    try {
        const Options options = ParseOptions(argc, argv);
        switch (options.command) {
            case Command::kHelp: {
                const std::string_view usage = UsageText();
                // A short write or a failed flush of the usage text, such as on a closed pipe, is
                // reported as a failure instead of exiting 0.
                if (std::fwrite(usage.data(), 1, usage.size(), stdout) != usage.size() ||
                    std::fflush(stdout) != 0) {
                    return Fail("cannot write standard output");
                }
                return kExitDone;
            }
            case Command::kVersion:
                if (std::printf("vorn-armour %s\n", vorn::kVersion) < 0 ||
                    std::fflush(stdout) != 0) {
                    return Fail("cannot write standard output");
                }
                return kExitDone;
            case Command::kEncrypt:
                return RunEncrypt(options);
            case Command::kDecrypt:
                return RunDecrypt(options);
        }
    } catch (const UsageError& e) {
        // The usage message is followed by a hint line, so the status is returned after it rather
        // than through Fail's return value.
        Fail(e.what());
        std::fputs("Try 'vorn-armour --help'.\n", stderr);
        return kExitFailed;
    } catch (const IoError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory");
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // Reached only if command holds a value outside the four cases, since each case returns.
    return kExitFailed;
}
