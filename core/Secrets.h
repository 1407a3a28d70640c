// Forgetting what a user typed once it is no longer needed.
#pragma once

#include <string>

namespace rz {

// Overwrites the bytes of text with zeros in a way no compiler leaves out, then empties it.
void WipeText(std::string& text);

}  // namespace rz
