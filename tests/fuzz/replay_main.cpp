// Replays a fuzz target's corpus: every file of the folder named by
// VEXA_FUZZ_CORPUS is fed to the target once. A target signals a broken
// invariant by aborting, which fails the test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main()
{
    const char *folder = std::getenv("VEXA_FUZZ_CORPUS");
    if (!folder || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "corpus folder missing: %s\n", folder ? folder : "(unset)");
        return 1;
    }
    int count = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes{ std::istreambuf_iterator<char>(file), {} };
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
        ++count;
    }
    std::printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
