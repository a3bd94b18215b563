// Built only by the test "layers.LowerModuleCannotIncludeUpperOne": a file of the inventory
// module that reaches up into app/. The build must refuse it.
#include "app/desktop.h"
