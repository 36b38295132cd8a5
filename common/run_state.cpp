#include "common/run_state.h"

namespace common {}
