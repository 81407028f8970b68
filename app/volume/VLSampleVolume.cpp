/*
 * Loads the built-in sample volume and shares one buffer among its callers, with an all-zero
 * volume in its place when the file cannot be used. samples() returns the live buffer if there is
 * one, otherwise it locates and reads the file, all under one lock. setResourceDirectory changes
 * the search and forgets the buffer under the same lock. The helpers take the chosen folder as an
 * argument and do not lock, because std::mutex must not be locked twice by one thread.
 */
#include "VLSampleVolume.h"

#include "VLFileBytes.h"
#include "VLHugePages.h"
#include "VLLog.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <mutex>

namespace {

// samples() holds this through the whole read, so threads that arrive together wait and then share
// one buffer.
std::mutex sampleMutex;
// Held only while a volume holds them: once a study replaces the sample in
// every view, its 240 MB go, and a later call reads the file again.
std::weak_ptr<const VLBytes> sharedSamples; // guarded by sampleMutex
std::filesystem::path chosenDirectory; // guarded by sampleMutex
// Atomic because readFile can be called directly, without the mutex.
std::atomic<int> reads{0};

std::filesystem::path executableDirectory()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

// A chosen folder replaces the normal search entirely. Otherwise an executable in /usr/bin gives
// /usr/bin and then /usr/share/vlview.
std::vector<std::filesystem::path> directoriesFor(const std::filesystem::path &chosen)
{
    if (!chosen.empty())
        return {chosen};
    const std::filesystem::path here = executableDirectory();
    if (here.empty())
        return {};
    return {here, here.parent_path() / "share" / "vlview"};
}

std::filesystem::path locate(const std::filesystem::path &chosen)
{
    for (const std::filesystem::path &directory : directoriesFor(chosen)) {
        // The error-code overload makes a folder that cannot be examined count as a miss, not
        // throw, so the next one is tried.
        std::error_code error;
        const std::filesystem::path candidate = directory / VLSampleVolume::fileName;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

} // namespace

VLBuffer VLSampleVolume::samples()
{
    std::lock_guard<std::mutex> lock(sampleMutex);
    if (VLBuffer held = sharedSamples.lock())
        return held;
    const std::filesystem::path file = locate(chosenDirectory);
    VLBuffer samples;
    if (file.empty()) {
        vlWarn("The sample volume %s was not found; showing an empty volume instead.", fileName);
        samples = zeroVolume();
    } else {
        samples = readFile(file);
    }
    sharedSamples = samples;
    return samples;
}

void VLSampleVolume::setResourceDirectory(const std::filesystem::path &directory)
{
    std::lock_guard<std::mutex> lock(sampleMutex);
    chosenDirectory = directory;
    // Drops only the weak reference; volumes already holding the old samples keep them.
    sharedSamples.reset();
}

std::vector<std::filesystem::path> VLSampleVolume::searchDirectories()
{
    std::lock_guard<std::mutex> lock(sampleMutex);
    return directoriesFor(chosenDirectory);
}

int VLSampleVolume::readCount() { return reads.load(); }

VLBuffer VLSampleVolume::readFile(const std::filesystem::path &file)
{
    // Counts attempts, so a read that fails is included.
    ++reads;
    std::string error;
    VLBuffer bytes = VLFileBytes::readWhole(file, &error);
    if (!bytes) {
        vlWarn("The sample volume %s cannot be read (%s); showing an empty volume instead.", file.c_str(),
               error.c_str());
        return zeroVolume();
    }
    // A longer file is accepted and returned whole, with its extra bytes at the end.
    if (bytes->size() < byteCount) {
        vlWarn("The sample volume %s holds %zu bytes, fewer than %" PRIu64 "; showing an empty volume instead.",
               file.c_str(), bytes->size(), byteCount);
        return zeroVolume();
    }
    return bytes;
}

// A failed allocation comes back as null, so samples() and readFile can return null as well.
VLBuffer VLSampleVolume::zeroVolume()
{
    std::shared_ptr<VLBytes> zeros = VLBytes::allocate(byteCount);
    if (zeros) {
        VLHugePages::advise(zeros->mutableData(), byteCount);
        std::memset(zeros->mutableData(), 0, byteCount);
    }
    return zeros;
}
