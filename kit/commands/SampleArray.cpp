/*
 * Keeps doubles in an anonymous memory mapping of its own, which one object owns at a time: moving
 * hands it over and leaves the source empty. Reserve only ever grows it, and may change its
 * address.
 */
#include "SampleArray.h"

#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

SampleArray::SampleArray(SampleArray&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)), FBytes(std::exchange(other.FBytes, 0)) {}

SampleArray& SampleArray::operator=(SampleArray&& other) noexcept {
    if (this != &other) {
        Clear();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        FBytes = std::exchange(other.FBytes, 0);
    }
    return *this;
}

SampleArray::~SampleArray() {
    Clear();
}

void SampleArray::Reserve(std::size_t capacity) {
    if (capacity <= FCapacity)
        return;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, and the capacity takes in the spare room: with 4096-byte pages,
    // 513 doubles need 4104 bytes, get 8192 and hold 1024.
    const std::size_t bytes = (capacity * sizeof(double) + page - 1) / page * page;
    // The kernel moves the pages themselves: nothing is copied.
    void* memory =
        FData ? ::mremap(FData, FBytes, bytes, MREMAP_MAYMOVE)
              : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The members are still unchanged here, so after a failed growth the old block stays valid.
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    FData = static_cast<double*>(memory);
    FBytes = bytes;
    FCapacity = bytes / sizeof(double);
}

void SampleArray::Clear() {
    if (FData)
        ::munmap(FData, FBytes);
    FData = nullptr;
    FSize = FCapacity = FBytes = 0;
}
