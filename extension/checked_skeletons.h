// Response skeletons (response_envelope.h) whose whole responses the DOM took: a response of
// the same skeleton whose values are plain character data is taken too, so it needs no load
// of its own. Kept by their whole text, a bounded number at a time.
#pragma once

#include <string>

namespace quenby::extension {

bool IsCheckedSkeleton(const std::string& skeleton);
void RememberCheckedSkeleton(const std::string& skeleton);

}  // namespace quenby::extension
