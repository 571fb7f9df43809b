// Text enumerations of the service. They are plain texts on purpose: whatever a record or an
// option holds is sent unchanged, and whatever the service sends is kept.
#pragma once

#include <string>

namespace tarnhold {

using StateType = std::string;    // "open", "closed"
using ReviewState = std::string;  // "APPROVED", "REQUEST_CHANGES", "COMMENT", "PENDING"
using SortOrder = std::string;    // "asc", "desc"

}  // namespace tarnhold
