// The module of the terminate test: the recipe of docs/dll.md, compiled as
// written (the build copies the block into terminate_recipe.cpp), and one
// function that ends inside the module by a library exception.

#include "misc/exceptions/oxmiscException.h"

extern "C" {

// Lets catalogue error 2578 leave a noexcept function of the module, so that
// the module's own runtime calls std::terminate. Never returns.
void misc_terminate_in_module();

void misc_terminate_in_module() {
  []() noexcept { misc::ThrowMiscError(misc::error::kStringTooBig); }();
}

}  // extern "C"
