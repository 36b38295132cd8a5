#include "platform/system.h"

// The interface is header-only; this unit anchors the library so that a
// backend folder can be empty while it is being brought up.
namespace platform {}
