// `vorn-armour decrypt` end to end on arbitrary input, in process: the input is the
// command's standard input, its standard output is caught in memory, and the key comes
// from a key file. Where the plain models of the block and payload readers read the
// block whole and in shape, what it writes and its exit status must match them, with
// and without --full. Elsewhere it may repair the block (exit status 0 with what it
// repaired on standard error) or refuse it (1); without --salvage it never writes a
// text with losses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "armour.h"
#include "commands.h"
#include "model.h"
#include "options.h"

namespace {

constexpr std::string_view kKey = "swordfish";

int input_fd = -1;
int output_fd = -1;
std::string key_path;

int MemoryFile(const char* name) {
    const int fd = memfd_create(name, 0);
    if (fd < 0) std::abort();
    return fd;
}

void Put(int fd, std::string_view bytes) {
    if (ftruncate(fd, 0) != 0) std::abort();
    if (!bytes.empty() &&
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

std::string Take(int fd) {
    const off_t size = lseek(fd, 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0 && pread(fd, bytes.data(), bytes.size(), 0) != size) std::abort();
    return bytes;
}

// What the command must write, from the plain models; empty with exit status 1 when
// the block cannot be read.
std::string ExpectedOutput(std::string_view input, bool full, int* exit_status) {
    using vorn::armour::Status;
    std::vector<std::string> lines;
    vorn::armour::LinesSink sink(lines);
    vorn::armour::LineSplitter splitter(sink);
    splitter.Write(input);
    splitter.Finish();
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const vorn::model::ReferenceBlock block = vorn::model::ReferenceReadBlock(views);
    Status status = block.status;
    vorn::model::ReferencePayload payload;
    if (status == Status::kOk) {
        payload = vorn::model::ReferenceReadPayload(vorn::armour::PassValue(kKey), block.bytes);
        status = payload.status;
    }
    if (status != Status::kOk) {
        *exit_status = vorn::cli::kExitNotDecrypted;
        return {};
    }
    *exit_status = vorn::cli::kExitDone;
    std::string out;
    const std::vector<std::string>& decoded = payload.lines;
    for (std::size_t i = full ? 0 : 2; i < decoded.size(); ++i) {
        const bool last = i + 1 == decoded.size();
        if (last && !full && decoded[i].empty() && decoded.size() > 2) break;
        out.append(decoded[i]).push_back('\n');
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input_fd = MemoryFile("vorn-fuzz-input");
    output_fd = MemoryFile("vorn-fuzz-output");
    const int key_fd = MemoryFile("vorn-fuzz-key");
    Put(key_fd, std::string(kKey) + "\n");
    key_path = "/proc/self/fd/" + std::to_string(key_fd);
    if (dup2(input_fd, STDIN_FILENO) < 0 || dup2(output_fd, STDOUT_FILENO) < 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    int expected_status[2] = {-1, -1};
    const std::string expected[2] = {ExpectedOutput(input, false, &expected_status[0]),
                                     ExpectedOutput(input, true, &expected_status[1])};
    // The command runs with the instruction set it would pick; the other targets cover
    // the codec under each one.
    for (const bool full : {false, true}) {
        Put(input_fd, input);
        Put(output_fd, {});
        vorn::cli::Options options;
        options.command = vorn::cli::Command::kDecrypt;
        options.key_file = key_path;
        options.full = full;
        const int exit_status = vorn::cli::RunDecrypt(options);
        const std::string output = Take(output_fd);
        if (expected_status[full] == vorn::cli::kExitDone) {
            if (exit_status != vorn::cli::kExitDone || output != expected[full]) std::abort();
        } else if (exit_status == vorn::cli::kExitNotDecrypted) {
            if (!output.empty()) std::abort();
        } else if (exit_status != vorn::cli::kExitDone) {
            std::abort();
        }
    }
    return 0;
}
