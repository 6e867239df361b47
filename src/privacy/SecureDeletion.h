#pragma once

#include <QString>

#include <cstddef>
#include <span>

namespace quorvel {

/// Removes the file at `path` after overwriting its contents with random bytes, so that a
/// recording of the user's voice does not stay readable in the blocks it occupied.
///
/// The overwrite happens in the file's own blocks: the file is opened for writing without
/// truncation, random bytes are written over its whole length, and the data is synced to disk
/// before the name is unlinked. Anyone holding the file open or another hard link to it reads
/// only random bytes afterwards. (A copy-on-write file system or an SSD's remapping may still
/// keep old blocks out of reach of any file operation; this is the best a file API can do.)
///
/// - Nothing at `path`: returns without doing anything.
/// - An empty regular file, a symbolic link or another non-regular item: unlinked without an
///   overwrite (a link is never followed, so the file it points to is untouched).
/// - Throws `SecureMemoryError` (randomBytesGenerationFailed) when no random bytes can be had;
///   the file is then left untouched.
/// - Throws `std::system_error` when opening, writing, syncing or unlinking fails; a file whose
///   overwrite failed is left in place.
///
/// Synchronous, on the calling thread; safe from any thread.
void secureDelete(const QString& path);

/// secureDelete, and a file it could not remove is left to the retention purge, which sweeps the
/// recordings folder.
void secureDeleteQuietly(const QString& path);

/// Fills `buffer` with bytes from the kernel's cryptographic generator (getrandom()). Throws
/// `SecureMemoryError` (randomBytesGenerationFailed, with errno) when the generator fails.
void fillRandomBytes(std::span<std::byte> buffer);

} // namespace quorvel
