// A stand-in for fsync and fdatasync that fails them with EIO (a disk that cannot
// write back) while VORN_FAIL_SYNC is set in the environment, and passes every call to
// the C library otherwise. Tests link it, so it comes before the C library and catches
// the calls made by the code under test and by the libraries it uses.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>

namespace {

using SyncFunction = int (*)(int);

int Pass(const char* name, int fd) {
    const auto real = reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name));
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return real(fd);
}

bool Failing() {
    return std::getenv("VORN_FAIL_SYNC") != nullptr;
}

}  // namespace

extern "C" int fsync(int fd) {
    if (Failing()) {
        errno = EIO;
        return -1;
    }
    return Pass("fsync", fd);
}

extern "C" int fdatasync(int fd) {
    if (Failing()) {
        errno = EIO;
        return -1;
    }
    return Pass("fdatasync", fd);
}
