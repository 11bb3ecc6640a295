#pragma once

#include <string>

// Read failures that no real fixture can provoke on demand. A test binary that uses these classes links definitions
// of getdents64, fts_children and fts_read that take the place of the C library's; they pass every call through
// unless a failure below is armed. One failure of each kind at a time.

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

/// While alive, an fts walk stops at the folder with the path `folder`, as glibc's fts stops when it runs out of
/// memory or path room: with `Where::listing`, listing the folder (fts_children) fails with `error` and every later
/// fts_read answers nullptr without setting errno; with `Where::read`, fts_read answers nullptr with `error` instead
/// of returning the folder, and so does every later call.
class ScopedWalkFailure
{
public:
    enum class Where {
        listing,
        read,
    };

    ScopedWalkFailure(const std::string &folder, int error, Where where);
    ~ScopedWalkFailure();
    ScopedWalkFailure(const ScopedWalkFailure &) = delete;
    ScopedWalkFailure &operator=(const ScopedWalkFailure &) = delete;
};

} // namespace quarnel::test
