#include "platform/db/Aliases.h"

namespace pond::db {

// Outside Windows there is no per-user registry; the names last as long as the process.
AliasStore& userAliasStore() {
    static MemoryAliasStore store;
    return store;
}

} // namespace pond::db
