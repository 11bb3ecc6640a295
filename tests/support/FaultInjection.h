#pragma once

#include <string>

// Read failures that no real fixture can provoke on demand. A test binary that uses this class links a definition of
// getdents64 that takes the place of the C library's; it passes every call through unless a failure is armed. One
// failure at a time.

namespace quarnel::test
{

/// While alive, listing the folder at `folder` (matched by its device and inode) with getdents64 fails part-way: the
/// first read returns entries as usual, every later one fails with `error`.
class ScopedListingFailure
{
public:
    ScopedListingFailure(const std::string &folder, int error);
    ~ScopedListingFailure();
    ScopedListingFailure(const ScopedListingFailure &) = delete;
    ScopedListingFailure &operator=(const ScopedListingFailure &) = delete;
};

} // namespace quarnel::test
