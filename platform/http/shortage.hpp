// What ran short where libcurl's resolver failed: memory, or the processes and threads the
// system allows, told without a second lookup (see resolverShortage).
#pragma once

#include <cstddef>

namespace platform::http {

#ifndef _WIN32
// Whether `bytes` more of memory can be had now, mapped and committed; nothing is touched.
bool roomFor(size_t bytes);
#endif

enum class ResolverShortage {
  none,     // the lookup's own failure: the name, the network
  memory,   // its thread had no room for its stack, or the lookup on it ran out of memory
  threads,  // its thread was refused by a limit on processes or threads
};

// Why curl's resolver could not resolve: `threadFailed` when its thread did not start. Decided
// from what the process can tell at once, never by a lookup: glibc 2.36 keeps its resolver's
// lock when the allocation of the resolver's state fails in a lookup, and every lookup after
// it waits for that lock for ever.
ResolverShortage resolverShortage(bool threadFailed);

// Made before each transfer: under an address-space limit, the state glibc's name services
// share is made on this thread (its lookup crashes in a thread that cannot allocate it).
void prepareLookups();

}  // namespace platform::http
