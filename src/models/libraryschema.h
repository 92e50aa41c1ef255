#pragma once

#include "store/entitydescription.h"

namespace tomekeeper {

// The seven record types of the library, in their stored order, at version 1.0.0.
class LibrarySchema {
public:
    static const Schema &schema();
};

} // namespace tomekeeper
