// The tables of English forms the build makes from the translation files here, one for each part
// of the program that is not a Qt program (the desktop program loads its own through Qt).
#pragma once

#include <span>

#include "core/Language.h"

namespace rz::translations {

// The operations' texts, which every front end shows (operations_en.ts).
std::span<const Translation> Operations();
// The command line's own texts and help (kry_en.ts).
std::span<const Translation> Kry();

}  // namespace rz::translations
