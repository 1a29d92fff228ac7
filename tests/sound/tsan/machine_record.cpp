// The machine record pointer, which the full program defines with the machine's
// life cycle; the ThreadSanitizer build of the ring test carries only the sound
// sources and the framework pieces they call.
#include "machine/globals.h"

Globals* globals = nullptr;
