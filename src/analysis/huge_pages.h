// Large arrays of readings on transparent huge pages where the system lets
// a program ask for them (madvise mode, Debian's default): ten million
// readings fault in 40 pages of 2 MiB instead of 20,000 of 4 KiB, about a
// fifth of kv512-stats' time on such a run. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace kv512 {

// Asks for huge pages for the whole 2 MiB pages inside [data, data + bytes);
// a refusal changes nothing, so it is not reported.
inline void AdviseHugePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Gives back the whole pages inside [data, data + bytes) whose contents are
// no longer needed (they read as zeros if touched again).
inline void ReleasePages(const void* data, std::size_t bytes)
{
    constexpr std::uintptr_t Page = 4096;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace kv512
